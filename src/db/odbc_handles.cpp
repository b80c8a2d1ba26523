#include "db/odbc_handles.h"

#include <algorithm>
#include <utility>

#include "db/odbc_library.h"

namespace zx::db {

OdbcDiagnostic odbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    OdbcDiagnostic d;
    if (handle == SQL_NULL_HANDLE) return d;
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = odbc().SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
    if (!SQL_SUCCEEDED(rc)) return d;
    d.state = reinterpret_cast<const char*>(state);
    d.native = native;
    const std::size_t n = length < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1);
    d.text.assign(reinterpret_cast<const char*>(text), n);
    return d;
}

// ---- the number table ------------------------------------------------------------

std::int64_t OdbcHandleTable::add(SQLSMALLINT type, SQLHANDLE handle) {
    const std::int64_t id = ++nextId_;
    entries_[id] = Entry{type, handle};
    return id;
}

void OdbcHandleTable::remove(std::int64_t id) noexcept { entries_.erase(id); }

SQLHANDLE OdbcHandleTable::find(std::int64_t id, SQLSMALLINT type) const noexcept {
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second.type != type) return SQL_NULL_HANDLE;
    return it->second.handle;
}

// ---- one owned handle ------------------------------------------------------------

OdbcHandle OdbcHandle::allocate(const std::shared_ptr<OdbcHandleTable>& table, SQLSMALLINT type,
                                SQLHANDLE parent) {
    OdbcHandle h;
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (type == SQL_HANDLE_ENV) {
        try {
            odbc();  // the first environment opens the driver manager
        } catch (const platform::LibraryError&) {
            return h;
        }
    }
    if (!SQL_SUCCEEDED(odbc().SQLAllocHandle(type, parent, &raw)) || raw == SQL_NULL_HANDLE) return h;
    if (type == SQL_HANDLE_ENV &&
        !SQL_SUCCEEDED(odbc().SQLSetEnvAttr(raw, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        odbc().SQLFreeHandle(type, raw);
        return h;
    }
    h.type_ = type;
    h.handle_ = raw;
    h.id_ = table->add(type, raw);
    h.table_ = table;
    return h;
}

OdbcHandle::OdbcHandle(OdbcHandle&& o) noexcept
    : type_(o.type_),
      handle_(std::exchange(o.handle_, nullptr)),
      id_(std::exchange(o.id_, 0)),
      table_(std::move(o.table_)) {}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& o) noexcept {
    if (this != &o) {
        reset();
        type_ = o.type_;
        handle_ = std::exchange(o.handle_, nullptr);
        id_ = std::exchange(o.id_, 0);
        table_ = std::move(o.table_);
    }
    return *this;
}

void OdbcHandle::reset() noexcept {
    if (handle_ == SQL_NULL_HANDLE) return;
    if (type_ == SQL_HANDLE_DBC) odbc().SQLDisconnect(handle_);  // harmless when not connected
    odbc().SQLFreeHandle(type_, handle_);
    if (table_) table_->remove(id_);
    table_.reset();
    handle_ = SQL_NULL_HANDLE;
    id_ = 0;
}

}  // namespace zx::db
