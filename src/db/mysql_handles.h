// The handles that the MM* functions hand to their callers.
//
// Connections and statements cross to xBase code as numbers. A number is a
// key into this table, never an address: a number that names nothing (0, a
// closed handle, a made-up value) finds nothing and the function answers as
// for "no handle". Connection and statement numbers come from one counter,
// so one is never taken for the other.
//
// A closed connection's last error stays readable for a while (the error
// holder keeps answering it after the handle is gone).
//
// One table per running program (db/program_handles.h). Main thread only,
// as the rest of the runtime.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "db/mysql_connection.h"
#include "db/mysql_statement.h"

namespace zx::db {

class MysqlHandles {
public:
    // A new connection handle; 0 when out of memory.
    std::int64_t newConnection();
    MysqlConnection* connection(std::int64_t id) noexcept;
    // Closes and forgets the connection (its statements stay, without
    // their streamed result).
    void closeConnection(std::int64_t id) noexcept;
    // The last error of a connection, open or recently closed.
    unsigned errorNumber(std::int64_t id) const noexcept;
    std::string errorText(std::int64_t id) const;

    // A new statement on an open connection; 0 when there is none.
    std::int64_t newStatement(std::int64_t connectionId);
    MysqlStatement* statement(std::int64_t id) noexcept;
    // The statement's connection when it is still open.
    MysqlConnection* connectionOf(const MysqlStatement& st) noexcept { return connection(st.connectionId()); }
    void freeStatement(std::int64_t id) noexcept;

    std::size_t openConnections() const noexcept { return connections_.size(); }

    template <class F>
    void forEachConnection(F&& f) {
        for (auto& [id, c] : connections_) f(*c);
    }

    // Table lists kept by every connection, open now or opened later, while
    // on (see MysqlConnection::keepTableLists).
    void keepTableLists(bool on);
    std::size_t openStatements() const noexcept { return statements_.size(); }

private:
    struct ClosedError {
        std::int64_t id;
        unsigned code;
        std::string text;
    };
    static constexpr std::size_t kClosedErrorsKept = 256;

    std::int64_t nextId_ = 0;
    bool keepTableLists_ = false;
    std::unordered_map<std::int64_t, std::unique_ptr<MysqlConnection>> connections_;
    std::unordered_map<std::int64_t, std::unique_ptr<MysqlStatement>> statements_;
    std::deque<ClosedError> closed_;
};

}  // namespace zx::db
