// Reading a cursor's rows while the first ones are already shown.
//
// The query runs on a connection of its own, made like the cursor's (the
// same server, login, database and session settings), and is read row by
// row as the server sends it (mysql_use_result): the fields and the first
// rows are in the buffer when the opening answers; a thread reads the rest
// and converts it into blocks of the buffer's typed columns, which the
// buffer takes in whenever it is asked for rows (see RowFeed). Whatever
// needs the whole result waits there for the last row, so the rows a
// script sees are those of a whole load.
//
// The session of the cursor's own connection is not used while the rows
// come, so it stays free for every other statement; a statement of that
// session never waits for the reading (InnoDB reads without locks).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "table/mysql_loader.h"
#include "table/result_buffer.h"

namespace zx::db {
class MysqlConnection;
}

namespace zx::table {

// The reading of the rest of the rows.
class RowStream : public RowFeed {
public:
    // Why the rows stopped before their end (empty when they all came).
    virtual LoadError error() const = 0;
    // Whether the reading has ended (the last row read or an error).
    virtual bool ended() const = 0;
};

struct StreamOpening {
    // The fields and the rows read before the opening answers; the rest
    // come in later. Empty when nothing more is coming.
    std::shared_ptr<RowStream> stream;
    LoadError error;
    // False when the query could not be run on a connection of its own:
    // the caller loads the rows as before.
    bool opened = false;
};

// Runs `sql` streamed into `out` (its fields and up to `firstRows` rows at
// once); the feed of `out` is left to the caller (out.setFeed(stream)).
StreamOpening streamMysql(db::MysqlConnection& like, std::string_view sql, const MysqlLoad& how, ResultBuffer& out,
                          std::size_t firstRows);

// For tests: run on the reading thread before each block of rows is read,
// with the reading session's id on the server and the rows read so far.
using StreamHook = std::function<void(unsigned long threadId, std::size_t rowsRead)>;
void setStreamHook(StreamHook hook);

}  // namespace zx::table
