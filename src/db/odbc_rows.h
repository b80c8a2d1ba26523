// Reading the result of an executed ODBC statement into values.
//
// describeResult() reads the column descriptions. A row at a time goes
// through readCell()/readRow() (SQLGetData, in any column order); a whole
// result goes through readAllRows(), which fetches blocks of rows into bound
// buffers when every column is of bounded size, and falls back to a row at
// a time when a long column is there.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <optional>
#include <vector>

#include "db/odbc_columns.h"
#include "xbase/value.h"

namespace zx::db {

// The columns of the statement's result (empty for a statement without
// one); nothing when the driver refuses (its diagnostic stays on the
// statement). `failedCall` names the call that failed.
std::optional<std::vector<OdbcColumn>> describeResult(SQLHSTMT st, const OdbcColumnOptions& options,
                                                      const char** failedCall = nullptr);

// One cell of the current row (column from 1).
SQLRETURN readCell(SQLHSTMT st, const OdbcColumn& c, SQLUSMALLINT column, xbase::Value& out);

// SQLFetch, then every cell of the row. SQL_NO_DATA at the end.
SQLRETURN readRow(SQLHSTMT st, const std::vector<OdbcColumn>& columns, std::vector<xbase::Value>& out);

// Every remaining row, in order, handed to `row` (the values may be moved
// from). Answers SQL_SUCCESS, or the return code of the fetch that failed
// (the rows before it were handed over). The statement is left with its
// rows read and its columns unbound.
//
// Results whose columns all have a bounded size are fetched in blocks of
// rows into bound buffers. A result with long columns is fetched a row at a
// time: `getDataExtensions` (the driver's SQL_GETDATA_EXTENSIONS) decides
// how its long cells are read. With SQL_GD_BOUND every column is bound and
// only a long cell that did not fit its buffer is read again whole with
// SQLGetData; with SQL_GD_ANY_COLUMN the long columns stay unbound and are
// read with SQLGetData; otherwise every cell is read with SQLGetData.
using RowSink = std::function<void(std::vector<xbase::Value>& values)>;
SQLRETURN readAllRows(SQLHSTMT st, const std::vector<OdbcColumn>& columns, const RowSink& row,
                      SQLUINTEGER getDataExtensions = 0);

}  // namespace zx::db
