/*
 * Makes the MySQL client callable from scripts: registerMysqlFunctions ties each MM name to a
 * small function that checks its arguments, calls a connection or statement object and turns the
 * answer into a script value. Scripts hold plain numbers, not objects; the first argument is
 * looked up in the handle table belonging to the Vm, which is the state these functions share. A
 * script first makes a connection and connects it, then makes a statement on that connection, runs
 * SQL through it and reads rows. A number that resolves to nothing gives a neutral answer such as
 * false, 0, an empty list or no value. The conversions at the end use no handle.
 */
#include "db/mysql_functions.h"

#include <algorithm>
#include <optional>
#include <string>

#include "db/mysql_catalog.h"
#include "db/mysql_column_types.h"
#include "db/mysql_connection.h"
#include "db/program_handles.h"
#include "db/mysql_statement.h"
#include "db/mysql_values.h"
#include "db/typed_value.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "db/connection_boxes.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"

namespace zx::db {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// A list longer than any result can fill is cut to this many elements.
constexpr std::int64_t kMaxListElements = 1 << 24;

MysqlHandles& handles(xbase::Vm& vm) { return mysqlHandles(vm); }

// An argument that is missing or not a number becomes handle 0, so the lookup sees a plain number
// and no argument error is raised here.
std::int64_t handleArg(const Args& a, int n) { return a.isNumber(n) ? a.integer(n) : 0; }

// Both lookups can give null. Callers test for it before using the object, except
// fnMmLoadFromFile, which passes the statement on as it is.
MysqlConnection* connectionArg(const Args& a) { return handles(a.vm()).connection(handleArg(a, 1)); }
MysqlStatement* statementArg(const Args& a) { return handles(a.vm()).statement(handleArg(a, 1)); }

// Keeps an argument that was not given apart from one given as "": the first is nullopt, the
// second an empty string. ConnectParams carries that difference to connect().
std::optional<std::string> optionalText(const Args& a, int n) {
    if (!a.isText(n)) return std::nullopt;
    return std::string(a.text(n));
}

// Refuses both a missing argument and an empty text. Used on the left of && it keeps an empty name
// or statement from being sent at all.
bool hasName(const Args& a, int n) { return a.isText(n) && !a.text(n).empty(); }

// Script arrays count from 1, so items[0] goes to element 1. An empty list gives an array of
// length 0, not a missing value.
Value textList(const std::vector<std::string>& items) {
    auto arr = Array::make(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) arr->at(i + 1) = Value(items[i]);
    return Value(arr);
}

Value integer(std::int64_t n) { return Value::integer(n); }

// ---- connection functions ------------------------------------------------------

void fnMmInit(Args& a) { a.ret(integer(handles(a.vm()).newConnection())); }

void fnMmRealConnect(Args& a) {
    MysqlConnection* c = connectionArg(a);
    if (c == nullptr) return a.ret(Value(false));
    ConnectParams p;
    p.host = optionalText(a, 2);
    p.user = optionalText(a, 3);
    p.password = optionalText(a, 4);
    p.database = optionalText(a, 5);
    // Clamped while still signed 64-bit, because a cast alone would turn -1 into a huge port. So
    // -1 gives 0, 70000 gives 65535, and a missing argument gives 0.
    p.port = static_cast<unsigned>(std::clamp<std::int64_t>(a.integer(6, 0), 0, 65535));
    p.socket = optionalText(a, 7);
    // Negative flags count as none; cast directly, -1 would switch on every client flag.
    p.clientFlags = static_cast<unsigned long>(std::max<std::int64_t>(a.integer(8, 0), 0));
    a.ret(Value(c->connect(p)));
}

void fnMmClose(Args& a) { handles(a.vm()).closeConnection(handleArg(a, 1)); }

// Sets no return value when the handle is unknown or the listing fails, so a script can tell
// failure from a server that lists nothing, which gives an empty array.
void fnMmListDbs(Args& a) {
    MysqlConnection* c = connectionArg(a);
    if (c == nullptr) return;
    if (auto names = listDatabases(*c)) a.ret(textList(*names));
}

void fnMmListTables(Args& a) {
    MysqlConnection* c = connectionArg(a);
    if (c == nullptr) return;
    // An empty database name is treated like a missing one: listTables gets nullopt for both, not
    // a database called "".
    const auto db = hasName(a, 2) ? optionalText(a, 2) : std::nullopt;
    if (auto names = listTables(*c, db)) a.ret(textList(*names));
}

void fnMmCreateDb(Args& a) {
    MysqlConnection* c = connectionArg(a);
    a.ret(Value(c != nullptr && hasName(a, 2) && createDatabase(*c, a.text(2))));
}

void fnMmDropDb(Args& a) {
    MysqlConnection* c = connectionArg(a);
    a.ret(Value(c != nullptr && hasName(a, 2) && dropDatabase(*c, a.text(2))));
}

void fnMmSelectDb(Args& a) {
    MysqlConnection* c = connectionArg(a);
    a.ret(Value(c != nullptr && hasName(a, 2) && c->selectDb(a.text(2))));
}

void fnMmPing(Args& a) {
    MysqlConnection* c = connectionArg(a);
    a.ret(Value(c != nullptr && c->ping()));
}

// Any rows are discarded by run(), so a query whose rows are wanted has to go through a statement
// handle. Empty SQL answers false without reaching the connection.
void fnMmQuery(Args& a) {
    MysqlConnection* c = connectionArg(a);
    a.ret(Value(c != nullptr && hasName(a, 2) && c->run(a.text(2))));
}

// The SQL is a template argument, so each instantiation is a plain function of the shape the
// registry takes, with its text fixed at compile time.
template <const char* Sql>
void fnRunFixed(Args& a) {
    MysqlConnection* c = connectionArg(a);
    a.ret(Value(c != nullptr && c->run(Sql)));
}
// Named arrays are needed because a string literal cannot itself be a template argument. In MySQL
// both BEGIN and START TRANSACTION implicitly commit a transaction already open, so calling
// MMBEGIN or MMSTART twice does not nest.
constexpr char kBegin[] = "BEGIN";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
constexpr char kStart[] = "START TRANSACTION";

// Gives only the escaped text; the script adds the quotes. With a connection the escape follows
// that session, without one it falls back to the single-byte rules.
void fnMmRealEscapeStr(Args& a) {
    const std::string_view text = a.text(2);
    if (MysqlConnection* c = connectionArg(a)) return a.ret(Value(c->escape(text)));
    a.ret(Value(MysqlConnection::escapeWithoutConnection(text)));
}

// The number goes to the handle table unresolved, here and in fnMmError, so the table decides what
// an unknown handle answers.
void fnMmErrno(Args& a) { a.ret(integer(handles(a.vm()).errorNumber(handleArg(a, 1)))); }
void fnMmError(Args& a) { a.ret(Value(handles(a.vm()).errorText(handleArg(a, 1)))); }

void fnMmUser(Args& a) {
    const MysqlConnection* c = connectionArg(a);
    a.ret(Value(c ? c->user() : std::string()));
}
void fnMmHost(Args& a) {
    const MysqlConnection* c = connectionArg(a);
    a.ret(Value(c ? c->host() : std::string()));
}
// The password is never handed back: it stays inside the connection.
void fnMmPasswd(Args& a) { a.ret(Value(std::string_view())); }
void fnMmDb(Args& a) {
    const MysqlConnection* c = connectionArg(a);
    a.ret(Value(c ? c->database() : std::string()));
}
void fnMmUnixSocket(Args& a) {
    const MysqlConnection* c = connectionArg(a);
    a.ret(Value(c ? c->unixSocket() : std::string()));
}
void fnMmPort(Args& a) {
    const MysqlConnection* c = connectionArg(a);
    a.ret(integer(c ? c->port() : 0));
}
void fnMmClientFlag(Args& a) {
    const MysqlConnection* c = connectionArg(a);
    a.ret(integer(c ? static_cast<std::int64_t>(c->clientFlags()) : 0));
}

// ---- statement functions -------------------------------------------------------

void fnMmInitSt(Args& a) { a.ret(integer(handles(a.vm()).newStatement(handleArg(a, 1)))); }

void fnMmResetSt(Args& a) {
    if (MysqlStatement* st = statementArg(a)) st->reset();
}

// Ends the statement through the handle table, whereas MMRESETST resets one that stays in use.
void fnMmFreeResult(Args& a) { handles(a.vm()).freeStatement(handleArg(a, 1)); }

// One body for the ways of running SQL, which differ only in the member function called. The text
// may be empty here, unlike in fnMmQuery, as only its type is tested.
template <bool (MysqlStatement::*Run)(MysqlConnection&, std::string_view)>
void fnStatementRun(Args& a) {
    MysqlStatement* st = statementArg(a);
    if (st == nullptr || !a.isText(2)) return a.ret(Value(false));
    // The script names only the statement; its connection is looked up again at each run and can
    // be null even though the statement was found.
    MysqlConnection* c = handles(a.vm()).connectionOf(*st);
    if (c == nullptr) return a.ret(Value(false));
    a.ret(Value((st->*Run)(*c, a.text(2))));
}

void fnMmRecCount(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(integer(st ? st->rowCount() : 0));
}
void fnMmFCount(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(integer(st ? st->fieldCount() : 0));
}
void fnMmRecNo(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(integer(st ? st->rowNumber() : 0));
}
// Without a statement both this and fnMmBof answer true, so a script loop that runs until the end
// stops at once.
void fnMmEof(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(Value(st == nullptr || st->eof()));
}
void fnMmBof(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(Value(st == nullptr || st->bof()));
}
void fnMmHConnect(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(integer(st ? st->connectionId() : 0));
}
void fnMmHResult(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(integer(st ? st->resultId() : 0));
}

void fnMmFetch(Args& a) {
    MysqlStatement* st = statementArg(a);
    a.ret(Value(st != nullptr && st->fetch()));
}
void fnMmRead(Args& a) {
    MysqlStatement* st = statementArg(a);
    a.ret(Value(st != nullptr && st->read()));
}
void fnMmGoto(Args& a) {
    if (MysqlStatement* st = statementArg(a)) st->goTo(a.integer(2, 0));
}
void fnMmGoTop(Args& a) {
    if (MysqlStatement* st = statementArg(a)) st->goTop();
}
void fnMmGoBottom(Args& a) {
    if (MysqlStatement* st = statementArg(a)) st->goBottom();
}
void fnMmSkip(Args& a) {
    // A missing count means one row forward, as in fnMmSkipper; a count of 0 has to be given
    // explicitly.
    if (MysqlStatement* st = statementArg(a)) st->skip(a.integer(2, 1));
}
void fnMmSkipper(Args& a) {
    MysqlStatement* st = statementArg(a);
    a.ret(integer(st ? st->skipper(a.integer(2, 1)) : 0));
}

void fnMmReadRowNum(Args& a) {
    MysqlStatement* st = statementArg(a);
    if (st == nullptr) return a.ret(Value(Array::make(0)));
    // A row that cannot be read still gives one element per column, left unfilled: with three
    // columns the script gets an array of three and can index it as usual. Only a missing
    // statement gives length 0.
    if (!st->readRowNumber(a.integer(2, 0))) return a.ret(Value(Array::make(st->fieldCount())));
    a.ret(rowTexts(*st));
}

void fnMmGetRow(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(st ? rowTexts(*st) : Value(Array::make(0)));
}

void fnMmReadCol(Args& a) {
    const MysqlStatement* st = statementArg(a);
    if (st == nullptr) return;
    std::size_t size = 0;
    // A null cell sets no return value, which keeps it distinct from an empty text. The length
    // comes from cell(), so binary data holding zero bytes is returned whole.
    if (const char* p = st->cell(static_cast<int>(a.integer(2, 0)), size)) a.ret(Value(std::string_view(p, size)));
}

void fnMmClReadCol(Args& a) {
    const MysqlStatement* st = statementArg(a);
    if (st == nullptr) return;
    const std::int64_t col = a.integer(2, 0);
    // Columns count from 1. The range is tested in 64 bits before the cast to int, since
    // 4294967297 would otherwise wrap round to column 1.
    if (col < 1 || col > st->fieldCount()) return;
    a.ret(st->typedCell(static_cast<int>(col)));
}

void fnMmXLoad(Args& a) {
    const MysqlStatement* st = statementArg(a);
    if (st == nullptr) return a.ret(Value(Array::make(0)));
    std::vector<Value> values;
    st->loadTypedRow(values);
    a.ret(Value(Array::of(std::move(values))));
}

void fnMmAFillResult(Args& a) {
    MysqlStatement* st = statementArg(a);
    // A negative count becomes 0 and a huge one is cut to 16777216, so a script's number cannot
    // ask for an unbounded array. The clamp comes before the cast to size_t, where -1 would be
    // enormous.
    const std::int64_t n = std::clamp<std::int64_t>(a.integer(2, 0), 0, kMaxListElements);
    if (st == nullptr) return a.ret(Value(Array::make(static_cast<std::size_t>(n))));
    a.ret(rowsFromFirst(*st, n));
}

void fnMmFieldInfo(Args& a) {
    if (const MysqlStatement* st = statementArg(a)) a.ret(fieldInfo(*st, a.integer(2, 0)));
}


void fnMmStruct(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(st ? textStructure(*st) : Value(Array::make(0)));
}

void fnMmXStruct(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(st ? typedStructure(*st) : Value(Array::make(0)));
}

void fnMmIsNumeric(Args& a) {
    const MysqlStatement* st = statementArg(a);
    // The field pointer is null without a statement and may be null for a column the statement
    // does not have; both end as false below.
    const MYSQL_FIELD* f = st ? st->field(static_cast<int>(a.integer(2, 0))) : nullptr;
    a.ret(Value(f != nullptr && isNumericType(f->type)));
}

void fnMmIsAutoInc(Args& a) {
    const MysqlStatement* st = statementArg(a);
    const MYSQL_FIELD* f = st ? st->field(static_cast<int>(a.integer(2, 0))) : nullptr;
    a.ret(Value(f != nullptr && (f->flags & kAutoIncrementFlag) != 0));
}

void fnMmFieldAutoInc(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(integer(st ? autoIncrementColumn(*st) : 0));
}

void fnMmListKey(Args& a) {
    const MysqlStatement* st = statementArg(a);
    a.ret(st ? keyColumnList(*st) : Value(Array::make(0)));
}

void fnMmColToFile(Args& a) {
    const MysqlStatement* st = statementArg(a);
    // The checks run left to right, so columnToFile is not called without a statement and a
    // non-empty file name.
    a.ret(Value(st != nullptr && hasName(a, 3) && columnToFile(*st, a.integer(2, 0), a.text(3))));
}

void fnMmLoadFromFile(Args& a) {
    if (!hasName(a, 2)) return;
    // The statement may be null here and is handed on that way; escapedFile receives the Vm as
    // well. An empty file name has already returned without a value.
    a.ret(escapedFile(a.vm(), statementArg(a), a.text(2)));
}

// ---- conversions ---------------------------------------------------------------

void fnMmClType(Args& a) {
    // The default is -1 because 0 is a real type code in the client library (MYSQL_TYPE_DECIMAL),
    // so a missing argument must not look like it.
    const char letter = typeLetter(static_cast<int>(a.integer(1, -1)));
    // The length is given explicitly because a lone char has no terminating zero.
    a.ret(Value(std::string_view(&letter, 1)));
}

// Cuts the text by position and joins the parts with dashes, without checking that they are
// digits: "20240131" gives "2024-01-31", "202401" gives "2024-01-" and an empty text gives "--".
void fnMmDToMs(Args& a) {
    const std::string_view t = a.text(1);
    // substr throws when the start lies past the end, so a short text yields empty parts instead.
    auto part = [&](std::size_t from, std::size_t n) { return from < t.size() ? t.substr(from, n) : std::string_view(); };
    std::string out;
    out.reserve(10);
    out.append(part(0, 4)).append("-").append(part(4, 2)).append("-").append(part(6, 2));
    a.ret(Value(out));
}

void fnMmDToCl(Args& a) { a.ret(Value::date(julianFromSqlDate(a.text(1)))); }

void fnMmMsToVal(Args& a) {
    const std::string_view letter = a.text(2);
    // Only the first character of the type text counts, and a missing or empty one is taken as
    // 'U'.
    const ColumnConversion c =
        conversionFor(letter.empty() ? 'U' : letter.front(), a.integer(3, 0), a.integer(4, 0));
    // A first argument that is not text is converted as a NULL: a null pointer with size 0, still
    // under the chosen conversion.
    if (!a.isText(1)) return a.ret(typedValue(c, nullptr, 0));
    const std::string_view text = a.text(1);
    a.ret(typedValue(c, text.data(), text.size()));
}

void fnMmValType(Args& a) { a.ret(Value(columnTypeText(a.text(1), a.integer(2, 0), a.integer(3, 0)))); }

}  // namespace

// These names are what scripts call, so renaming one breaks the scripts that use it, while the C++
// functions behind them can be renamed freely.
void registerMysqlFunctions(xbase::Registry& reg) {
    reg.add("MMINIT", &fnMmInit);
    reg.add("MMREALCONNECT", &fnMmRealConnect);
    reg.add("MMCLOSE", &fnMmClose);
    reg.add("MMLISTDBS", &fnMmListDbs);
    reg.add("MMLISTTABLES", &fnMmListTables);
    reg.add("MMCREATEDB", &fnMmCreateDb);
    reg.add("MMDROPDB", &fnMmDropDb);
    reg.add("MMSELECTDB", &fnMmSelectDb);
    reg.add("MMPING", &fnMmPing);
    reg.add("MMQUERY", &fnMmQuery);
    reg.add("MMBEGIN", &fnRunFixed<kBegin>);
    reg.add("MMCOMMIT", &fnRunFixed<kCommit>);
    reg.add("MMROLLBACK", &fnRunFixed<kRollback>);
    reg.add("MMSTART", &fnRunFixed<kStart>);
    reg.add("MMREALESCAPESTR", &fnMmRealEscapeStr);
    reg.add("MMERRNO", &fnMmErrno);
    reg.add("MMERROR", &fnMmError);
    reg.add("MMUSER", &fnMmUser);
    reg.add("MMHOST", &fnMmHost);
    reg.add("MMPASSWD", &fnMmPasswd);
    reg.add("MMDB", &fnMmDb);
    reg.add("MMUNIXSOCKET", &fnMmUnixSocket);
    reg.add("MMPORT", &fnMmPort);
    reg.add("MMCLIENTFLAG", &fnMmClientFlag);

    // MMINITST takes a connection's number and answers a statement's; the other functions of this
    // group expect that second number as their first argument.
    reg.add("MMINITST", &fnMmInitSt);
    reg.add("MMRESETST", &fnMmResetSt);
    reg.add("MMFREERESULT", &fnMmFreeResult);
    reg.add("MMEXECSQL", &fnStatementRun<&MysqlStatement::execute>);
    reg.add("MMOPEN", &fnStatementRun<&MysqlStatement::open>);
    // A streamed result occupies its connection until it is dropped, unlike a result stored whole,
    // so other statements on the same connection are affected by it.
    reg.add("MMUSERESULT", &fnStatementRun<&MysqlStatement::stream>);
    reg.add("MMRECCOUNT", &fnMmRecCount);
    reg.add("MMFCOUNT", &fnMmFCount);
    reg.add("MMRECNO", &fnMmRecNo);
    reg.add("MMEOF", &fnMmEof);
    reg.add("MMBOF", &fnMmBof);
    reg.add("MMHCONNECT", &fnMmHConnect);
    reg.add("MMHRESULT", &fnMmHResult);
    reg.add("MMFETCH", &fnMmFetch);
    reg.add("MMREAD", &fnMmRead);
    reg.add("MMGOTO", &fnMmGoto);
    reg.add("MMGOTOP", &fnMmGoTop);
    reg.add("MMGOBOTTOM", &fnMmGoBottom);
    reg.add("MMSKIP", &fnMmSkip);
    reg.add("MMSKIPPER", &fnMmSkipper);
    reg.add("MMREADROWNUM", &fnMmReadRowNum);
    reg.add("MMGETROW", &fnMmGetRow);
    reg.add("MMREADCOL", &fnMmReadCol);
    reg.add("MMCLREADCOL", &fnMmClReadCol);
    reg.add("MMXLOAD", &fnMmXLoad);
    reg.add("MMAFILLRESULT", &fnMmAFillResult);
    reg.add("MMFIELDINFO", &fnMmFieldInfo);
    reg.add("MMSTRUCT", &fnMmStruct);
    reg.add("MMXSTRUCT", &fnMmXStruct);
    reg.add("MMISNUMERIC", &fnMmIsNumeric);
    reg.add("MMISAUTOINC", &fnMmIsAutoInc);
    reg.add("MMFIELDAUTOINC", &fnMmFieldAutoInc);
    reg.add("MMLISTKEY", &fnMmListKey);
    reg.add("MMCOLTOFILE", &fnMmColToFile);
    reg.add("MMLOADFROMFILE", &fnMmLoadFromFile);

    // From here on the first argument is the value to convert, not a handle, so these work without
    // any connection.
    reg.add("MMCLTYPE", &fnMmClType);
    reg.add("MMDTOMS", &fnMmDToMs);
    reg.add("MMDTOCL", &fnMmDToCl);
    reg.add("MMMSTOVAL", &fnMmMsToVal);
    reg.add("MMVALTYPE", &fnMmValType);
}

}  // namespace zx::db
