#include "db/odbc_session.h"

#include <algorithm>
#include <vector>

#include "db/odbc_library.h"

namespace zx::db {

bool OdbcSession::open() {
    end();
    openError_.clear();
    try {
        odbc();
    } catch (const platform::LibraryError& e) {
        openError_ = e.what();
        return false;
    }
    env_ = OdbcHandle::allocate(table_, SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    if (!env_) return false;
    dbc_ = OdbcHandle::allocate(table_, SQL_HANDLE_DBC, env_.get());
    if (!dbc_) {
        env_.reset();
        return false;
    }
    return true;
}

SQLRETURN OdbcSession::connect(std::string_view connectString, std::string& completed) {
    completed.clear();
    if (!dbc_) return SQL_INVALID_HANDLE;
    std::string in(connectString);
    std::vector<SQLCHAR> out(2048);
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = odbc().SQLDriverConnect(dbc_.get(), nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                          static_cast<SQLSMALLINT>(in.size()), out.data(),
                                          static_cast<SQLSMALLINT>(out.size()), &outLength, SQL_DRIVER_NOPROMPT);
    // The text given is wiped: it may hold a password.
    for (char& c : in) c = '\0';
    connected_ = SQL_SUCCEEDED(rc);
    if (connected_) {
        const std::size_t n =
            outLength < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(outLength), out.size() - 1);
        completed.assign(reinterpret_cast<const char*>(out.data()), n);
    }
    for (SQLCHAR& c : out) c = 0;
    return rc;
}

const std::string& OdbcSession::identifierQuote() {
    if (quote_) return *quote_;
    quote_.emplace();
    if (!connected_) return *quote_;
    SQLCHAR buf[8] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(odbc().SQLGetInfo(dbc_.get(), SQL_IDENTIFIER_QUOTE_CHAR, buf, sizeof buf, &length))) {
        const std::string q(reinterpret_cast<const char*>(buf));
        if (q != " ") *quote_ = q;
    }
    return *quote_;
}

SQLUINTEGER OdbcSession::getDataExtensions() {
    if (getDataExtensions_) return *getDataExtensions_;
    SQLUINTEGER extensions = 0;
    if (!connected_ ||
        !SQL_SUCCEEDED(odbc().SQLGetInfo(dbc_.get(), SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr)))
        extensions = 0;
    getDataExtensions_ = extensions;
    return extensions;
}

std::string OdbcSession::currentCatalog() {
    if (!connected_) return {};
    std::vector<SQLCHAR> buf(SQL_MAX_OPTION_STRING_LENGTH + 1);
    SQLINTEGER length = 0;
    if (!SQL_SUCCEEDED(odbc().SQLGetConnectAttr(dbc_.get(), SQL_ATTR_CURRENT_CATALOG, buf.data(),
                                                static_cast<SQLINTEGER>(buf.size() - 1), &length)) ||
        length <= 0)
        return {};
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), buf.size() - 1);
    return std::string(reinterpret_cast<const char*>(buf.data()), n);
}

void OdbcSession::end() noexcept {
    quote_.reset();
    getDataExtensions_.reset();
    statements_.clear();
    if (dbc_ && connected_) odbc().SQLDisconnect(dbc_.get());
    connected_ = false;
    transaction_.end();
    dbc_.reset();
    env_.reset();
}

std::int64_t OdbcSession::newStatement() {
    if (!dbc_ || !connected_) return 0;
    OdbcHandle st = OdbcHandle::allocate(table_, SQL_HANDLE_STMT, dbc_.get());
    if (!st) return 0;
    const std::int64_t id = st.id();
    statements_.emplace(id, std::move(st));
    return id;
}

SQLHSTMT OdbcSession::statement(std::int64_t id) const noexcept {
    const auto it = statements_.find(id);
    return it == statements_.end() ? SQL_NULL_HANDLE : it->second.get();
}

void OdbcSession::dropStatement(std::int64_t id) noexcept { statements_.erase(id); }

}  // namespace zx::db
