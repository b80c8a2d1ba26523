// What the files of the ODBC connection class share: the slots of a TOdbc
// object, its session, the error list and the small helpers of its methods.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/odbc_columns.h"
#include "db/odbc_session.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Object;
class ClassBuilder;
}  // namespace zx::xbase

namespace zx::db {

// Slot indices of TOdbc (set when the class is registered).
struct TOdbcSlots {
    int aErrors = -1, aTables = -1, hEnv = -1, hDbc = -1, cConnect = -1, cDSN = -1, cUser = -1, cPassword = -1,
        lSuccess = -1, lShowError = -1, lAbort = -1, lCsrDyn = -1, lDateAsStr = -1, smterror = -1, cType = -1,
        cPath = -1, cQuery = -1, cEngine = -1, cName = -1, cVersion = -1, lDateNull = -1, lTableLower = -1,
        hSession = -1;
};
extern TOdbcSlots odbcSlots;

inline constexpr std::size_t kMaxOdbcErrors = 101;

// The session of a TOdbc object (made on first need).
OdbcSession& sessionOf(xbase::Object& o);
// The session when the object is a TOdbc with one; null otherwise.
OdbcSession* existingSessionOf(const xbase::Value& connection) noexcept;

bool isOdbcConnection(const xbase::Value& v) noexcept;

// The object's options for reading columns.
OdbcColumnOptions columnOptions(xbase::Object& o);

// NewError: records {operation, information, detail, code} in the error
// list (the oldest entry goes beyond 101). Without information the caller's
// position and the last statement are taken; with a statement handle the
// detail and code come from the statement's diagnostic. With lShowError the
// message goes to oZx:cMsgOdbc and "TEMP\ODBC.ERR"; with lAbort it is
// raised as a run-time error.
struct OdbcErrorSource {
    std::int64_t statement = 0;                // a statement number of the session
    bool connection = false;                   // the connection's diagnostic instead
    std::optional<OdbcDiagnostic> diagnostic;  // already read

    static OdbcErrorSource ofStatement(std::int64_t id) {
        OdbcErrorSource s;
        s.statement = id;
        return s;
    }
    static OdbcErrorSource ofConnection() {
        OdbcErrorSource s;
        s.connection = true;
        return s;
    }
    static OdbcErrorSource of(OdbcDiagnostic d) {
        OdbcErrorSource s;
        s.diagnostic = std::move(d);
        return s;
    }
};
void recordOdbcError(xbase::Vm& vm, const xbase::Value& self, std::string_view operation,
                     std::optional<std::string> information, const OdbcErrorSource& source, std::int64_t code = 0);

// The file of a failed statement or table creation, for people to read
// later ("error.sql", "TEMP\ODBC.ERR"). Never fails the caller.
void writeSideFile(std::string_view pathText, std::string_view content) noexcept;

// A name as it goes into SQL on this connection: checked and between the
// driver's quote characters; nothing when the name cannot be used.
std::optional<std::string> quotedName(xbase::Object& o, std::string_view name);

// Runs a statement on a statement handle of the session (the handle's
// previous result is closed first). SQL_NO_DATA (a change that touched no
// row) counts as success.
SQLRETURN executeOn(SQLHSTMT st, std::string_view statement);

// Execute(statement, label, handle) as the class answers it.
bool odbcExecute(xbase::Vm& vm, const xbase::Value& self, std::string_view statement, std::string_view label,
                 const xbase::Value& handle);

// GetTables(mask, views): names of the tables (and views) of the source.
std::vector<std::string> odbcTables(xbase::Vm& vm, const xbase::Value& self, std::string_view mask, bool views);
std::vector<std::string> odbcIndexes(xbase::Vm& vm, const xbase::Value& self, std::string_view table);
std::string odbcIndexKey(xbase::Vm& vm, const xbase::Value& self, std::string_view table, int number);
bool odbcHasTable(xbase::Vm& vm, const xbase::Value& self, std::string_view table);
bool odbcCreateTable(xbase::Vm& vm, const xbase::Value& self, const xbase::Value& table, const xbase::Value& fields,
                     const xbase::Value& indexFile);

// Trimmed, upper-case text.
std::string upperTrimmed(std::string_view s);

// The table messages of TOdbc that are not part of the connection protocol
// (isIndex, DbSeek, DelTable, TruncateTable).
void addOdbcTableMethods(xbase::ClassBuilder& cls);

}  // namespace zx::db
