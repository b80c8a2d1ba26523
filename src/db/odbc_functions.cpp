// Functions of the ODBC layer that are not methods: SQLERROR32 (the error of
// a handle named by number) and MSISODBC (whether a data source is defined).
#include <string>
#include <vector>

#include "db/class_support.h"
#include "db/odbc_library.h"
#include "db/program_handles.h"
#include "db/todbc_internal.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Value;

namespace {

SQLHANDLE handleArg(const Args& a, int n, SQLSMALLINT type) {
    return a.isNumber(n) ? odbcHandles(a.vm())->find(a.integer(n), type) : SQL_NULL_HANDLE;
}

// SQLERROR32(env, dbc, stmt, @state, @native, @text): the first error of the
// most specific handle given; answers the return code (100: no error).
void fnSqlError32(Args& a) {
    struct Candidate {
        SQLSMALLINT type;
        SQLHANDLE handle;
    };
    const Candidate order[] = {{SQL_HANDLE_STMT, handleArg(a, 3, SQL_HANDLE_STMT)},
                               {SQL_HANDLE_DBC, handleArg(a, 2, SQL_HANDLE_DBC)},
                               {SQL_HANDLE_ENV, handleArg(a, 1, SQL_HANDLE_ENV)}};
    for (const Candidate& c : order) {
        if (c.handle == SQL_NULL_HANDLE) continue;
        SQLCHAR state[6] = {};
        SQLCHAR text[256] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = odbc().SQLGetDiagRec(c.type, c.handle, 1, state, &native, text, sizeof text, &length);
        if (SQL_SUCCEEDED(rc)) {
            const std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), sizeof text - 1);
            a.setRef(4, Value(std::string_view(reinterpret_cast<const char*>(state))));
            a.setRef(5, Value::integer(native));
            a.setRef(6, Value(std::string_view(reinterpret_cast<const char*>(text), n)));
        }
        return a.ret(Value::integer(rc));
    }
    a.ret(Value::integer(SQL_INVALID_HANDLE));
}

// The data sources the driver manager knows (user and system).
std::vector<std::string> dataSources(xbase::Vm& vm) {
    std::vector<std::string> names;
    OdbcHandle env = OdbcHandle::allocate(odbcHandles(vm), SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    if (!env) return names;
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[256];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(odbc().SQLDataSources(env.get(), direction, name, sizeof name, &nameLength, description,
                                        sizeof description, &descriptionLength))) {
        names.emplace_back(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

// MSISODBC(name): lists the data sources in the kit's list window (when the
// program has one) and answers whether the name is one of them.
void fnMsIsOdbc(Args& a) {
    const std::string wanted = upperTrimmed(a.isText(1) ? a.text(1) : std::string_view("master"));
    bool found = false;
    for (const std::string& name : dataSources(a.vm())) {
        if (a.vm().registry().has("WQOUT")) a.vm().call("WQOUT", {Value(name)});
        if (upperTrimmed(name) == wanted) found = true;
    }
    a.ret(Value(found));
}

}  // namespace

void registerOdbcFunctions(xbase::Registry& reg) {
    reg.add("SQLERROR32", &fnSqlError32);
    reg.add("MSISODBC", &fnMsIsOdbc);
}

}  // namespace zx::db
