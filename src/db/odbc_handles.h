// ODBC handles owned by C++ objects and known to xBase code by number.
//
// An OdbcHandle owns one handle of the driver manager (environment,
// connection or statement) and frees it when it goes. While it lives, its
// handle has a number in its program's table (OdbcHandleTable, one per VM:
// db/program_handles.h), and that
// number is what crosses to xBase code (hEnv, hDbc, statement handles): a
// number that names nothing (0, a freed handle, a made-up value) finds
// nothing, never an address. Numbers are never reused within a run.
//
// Statement handles must go before their connection, and the connection
// before its environment: the owners keep that order (odbc_session.h).
//
// Main thread only, as the rest of the runtime.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace zx::db {

// The first diagnostic record of a handle (all empty when there is none).
struct OdbcDiagnostic {
    std::string state;        // five characters, "HY000"
    std::int64_t native = 0;  // the server's or driver's own error number
    std::string text;
};
OdbcDiagnostic odbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle);

class OdbcHandleTable {
public:
    struct Entry {
        SQLSMALLINT type = 0;
        SQLHANDLE handle = SQL_NULL_HANDLE;
    };

    std::int64_t add(SQLSMALLINT type, SQLHANDLE handle);
    void remove(std::int64_t id) noexcept;
    // The handle of a number, of the type asked; null when there is none.
    SQLHANDLE find(std::int64_t id, SQLSMALLINT type) const noexcept;
    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::int64_t nextId_ = 0;
    std::unordered_map<std::int64_t, Entry> entries_;
};

class OdbcHandle {
public:
    OdbcHandle() noexcept = default;
    // A new handle of the type under `parent` (SQL_NULL_HANDLE for an
    // environment, which is set up for ODBC 3 behaviour), numbered in
    // `table`. Empty when the driver manager gives none.
    static OdbcHandle allocate(const std::shared_ptr<OdbcHandleTable>& table, SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle() { reset(); }
    OdbcHandle(OdbcHandle&& o) noexcept;
    OdbcHandle& operator=(OdbcHandle&& o) noexcept;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    void reset() noexcept;
    SQLHANDLE get() const noexcept { return handle_; }
    SQLSMALLINT type() const noexcept { return type_; }
    std::int64_t id() const noexcept { return id_; }
    explicit operator bool() const noexcept { return handle_ != SQL_NULL_HANDLE; }

    OdbcDiagnostic diagnostic() const { return odbcDiagnostic(type_, handle_); }

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
    std::int64_t id_ = 0;
    std::shared_ptr<OdbcHandleTable> table_;
};

}  // namespace zx::db
