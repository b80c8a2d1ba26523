/*
 * Opens a value set by building a TDataSet object, giving it a table, scope, group and mode, and
 * reading the matching rows into it. Two arrays in the object run in parallel: one remembers a
 * name with the value it was loaded or declared with, the other holds its current value. Get, Set
 * and messages the class does not define work on these arrays; Save turns the differences into
 * SQL, and End calls Save when it is still due. The slot indexes in S are filled when the class is
 * registered, so registerValueSets has to run before a set is opened.
 */
#include "shell/value_set.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/convert_value.h"
#include "common/hooks_runner.h"
#include "common/messages_translation.h"
#include "common/sql_access.h"
#include "kit/prompter.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "platform/text_helpers.h"
#include "xbase/array.h"
#include "xbase/date.h"
#include "xbase/object.h"
#include "xbase/operators.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/settings.h"
#include "xbase/vm.h"

namespace zx::shell {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

constexpr std::string_view kDataSource = common::kConfigDataSource;

// Slot indexes of the object's data members. They stay -1 until defineTDataSet hands their
// addresses to the class builder, so no slot can be reached through them before that.
struct Slots {
    int aVars = -1, cName = -1, nPos = -1, cTable = -1, cGroup = -1, cScope = -1, cMode = -1, cUser = -1,
        lSaved = -1, nAt = -1, lIsDef = -1, aVarMem = -1, lDelete = -1, aVarName = -1, cSql = -1, cWhere = -1,
        aVarVal = -1;
};
Slots S;

// The sets DATASET entered: {group, mode, set}.
struct ValueSetCache {
    Value list{Array::make()};
    // Keyed by the upper-case table name, so two spellings of one table share a single check.
    std::set<std::string> checkedTables;  // tables whose date columns are known to be there
};

// A value that is not text reads as "", so a NIL slot or column acts like a blank one.
std::string textOf(const Value& v) { return v.isText() ? std::string(v.text()) : std::string(); }

std::string trimmed(std::string_view s) { return std::string(platform::trimBoth(s)); }

// The form in which names are stored and compared: " color " becomes "COLOR". entryOf and
// wasLoaded compare exactly and expect a name that is already in this form.
std::string upperName(std::string_view name) { return platform::cp1252Upper(trimmed(name)); }

Value& slot(Args& a, int index) { return a.object().slot(index); }
Value& slot(const Value& self, int index) { return self.object().slot(index); }

// Puts a new array in the slot when it holds something else. The array members default to NIL in
// the class, so callers can push and iterate even if New has not run.
Value& listSlot(const Value& self, int index) {
    Value& v = slot(self, index);
    if (!v.isArray()) v = Value(Array::make());
    return v;
}

// ---- stored forms --------------------------------------------------------------------------

struct Stored {
    std::string text;
    std::string type;
    int length = 0;
};

std::string numberText(double n) {
    // Whole numbers are printed as integers because the shortest form of to_chars may turn to an
    // exponent: 100000 would come out as "1e+05". The 1e15 limit also keeps the cast within the
    // range of long long.
    if (std::isfinite(n) && n == std::floor(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    return std::string(buf, r.ptr);
}

// Gives the text, type letter and length for the table's columns. Types without a stored form,
// such as arrays and objects, give nothing, and Save passes over them.
std::optional<Stored> storedForm(xbase::Vm& vm, const Value& v) {
    switch (v.typeLetter()) {
    case 'L': return Stored{v.logical() ? "T" : "F", "L", 1};
    // A julian day of 0 is the empty date. It is stored as "" and valueOfStored turns a blank text
    // back into that date.
    case 'D': return Stored{v.julian() == 0 ? std::string() : xbase::formatDate(v.julian(), vm.settings().dateFormat), "D", 10};
    case 'N': return Stored{numberText(v.num()), "N", 0};
    case 'C':
    // A memo is stored under type C, so it comes back as ordinary text after a Load.
    case 'M': return Stored{std::string(v.text()), "C", static_cast<int>(v.text().size())};
    default: return std::nullopt;
    }
}

// Rows written by earlier versions hold their texts escaped as SQL literals
// ("O\'Brien"). A text with a backslash before a quote is read in that form
// and undone; any other text (a path such as "C:\TEMP") stays as it is.
std::string unescapedOldText(const std::string& text) {
    // The whole text is left alone unless it holds \' or \". Once one is found, the loop below
    // undoes the other backslash pairs too.
    if (text.find("\\'") == std::string::npos && text.find("\\\"") == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has no partner to consume and is kept as a character.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case 'Z': out += '\x1a'; break;
        // Covers quotes and the doubled backslash: the first backslash is dropped and the
        // character after it kept, so O\'Brien becomes O'Brien.
        default: out += next; break;
        }
    }
    return out;
}

// Reverses storedForm. The length matters only for texts; a type other than L, N or D is read as
// text.
Value valueOfStored(xbase::Vm& vm, const std::string& text, std::string_view type, int length) {
    const std::string t = upperName(type);
    if (t == "L") return Value(text.find('T') != std::string::npos || text.find('t') != std::string::npos);
    if (t == "N") return common::textToNumber(text);
    if (t == "D") return trimmed(text).empty() ? Value::date(0) : common::convertValue(vm, Value(text), "D");
    std::string padded = unescapedOldText(text);
    // Restores blanks lost when the column was trimmed: "AB" with length 5 becomes "AB" and three
    // blanks. A text already as long or longer is not cut.
    if (length > 0 && static_cast<int>(padded.size()) < length) padded.append(static_cast<std::size_t>(length) - padded.size(), ' ');
    return Value(padded);
}

// ---- the set's entries ---------------------------------------------------------------------

// The position (from 0) of the name among the set's values; -1 when none.
int entryOf(const Value& self, std::string_view upper) {
    const auto& mem = listSlot(self, S.aVarMem).array().items();
    // An entry is {name, remembered value, new flag}. Array::at counts from 1 while items() counts
    // from 0, so at(1) is the name.
    for (std::size_t i = 0; i < mem.size(); ++i)
        if (mem[i].isArray() && !mem[i].array().empty() && textOf(mem[i].array().at(1)) == upper) return static_cast<int>(i);
    return -1;
}

// Relies on addValue pushing to _aVarMem and _aVarVal together, which gives a name the same index
// in both. The entry has to come from a valid index, as it is not checked here and -1 would reach
// outside the array.
Value& currentOf(const Value& self, int entry) { return listSlot(self, S.aVarVal).array().items()[static_cast<std::size_t>(entry)]; }

bool wasLoaded(const Value& self, std::string_view upper) {
    for (const Value& n : listSlot(self, S.aVarName).array().items())
        if (textOf(n) == upper) return true;
    return false;
}

// Add(name, value, new): declares the name when the set does not have it
// (remembering the value and whether it is new), then assigns the value.
void addValue(const Value& self, std::string_view name, const Value& value, bool isNew) {
    const std::string upper = upperName(name);
    int entry = entryOf(self, upper);
    if (entry < 0) {
        listSlot(self, S.aVarMem).array().push(Value(Array::of({Value(upper), value, Value(isNew)})));
        listSlot(self, S.aVarVal).array().push(value);
        return;
    }
    // For a known name only the current value moves. The remembered value stays as it was, and
    // that difference is what tells Save to write an UPDATE.
    currentOf(self, entry) = value;
}

bool isDefined(const Value& self, std::string_view name) {
    const int entry = entryOf(self, upperName(name));
    // A name that was declared with NIL, or later set to NIL, counts as not defined.
    return entry >= 0 && !currentOf(self, entry).isNil();
}

Value converted(xbase::Vm& vm, const Value& value, const Value& type) {
    // A missing or blank type means no conversion, so the value keeps the type it came with.
    if (!type.isText() || trimmed(type.text()).empty()) return value;
    return common::convertValue(vm, value, trimmed(type.text()));
}

// ---- statements ------------------------------------------------------------------------------

struct SetSql {
    xbase::Vm& vm;
    std::shared_ptr<common::SqlAccess> access;
    std::string table;

    std::string q(std::string_view text) const { return access->quote(vm, kDataSource, text); }
    bool run(std::string_view sql) const { return access->execute(vm, kDataSource, sql); }
};

// The set's access to its table; nothing (after an error box) when the
// table name is not a plain name or no database serves the program.
std::optional<SetSql> sqlOf(xbase::Vm& vm, const Value& self) {
    const std::string table = trimmed(textOf(slot(self, S.cTable)));
    auto access = common::sqlAccess(vm);
    // The table name is joined into the statements without quoting, unlike group, mode and names,
    // which go through q(). That is why it has to be a plain name before a SetSql is handed out.
    if (!common::isPlainSqlName(table) || !access) {
        kit::prompter().stop(std::string("Tabla no válida: "_w) + table, "TDataSet");
        return std::nullopt;
    }
    return SetSql{vm, std::move(access), table};
}

// Picks the rows of one group under one mode. Both are read from the object's slots, so they must
// be set before Load.
std::string groupModeWhere(const SetSql& s, const Value& self) {
    return " WHERE DAT_GROUP=" + s.q(textOf(slot(self, S.cGroup))) + " AND DAT_MODE =" + s.q(textOf(slot(self, S.cMode)));
}

// LOAD --------------------------------------------------------------------------------------------

void loadSet(xbase::Vm& vm, const Value& self) {
    auto s = sqlOf(vm, self);
    if (!s) return;
    std::string where = groupModeWhere(*s, self);
    const std::string scope = textOf(slot(self, S.cScope));
    if (!trimmed(scope).empty()) {
        std::string names;
        std::size_t from = 0;
        // Running up to and including scope.size() lets the last name end without a comma. For "a,
        // b" the passes give "A" and "B"; empty pieces, as after a closing comma, add no test.
        while (from <= scope.size()) {
            const std::size_t comma = std::min(scope.find(',', from), scope.size());
            const std::string name = upperName(std::string_view(scope).substr(from, comma - from));
            if (!name.empty()) names += (names.empty() ? "" : " OR ") + std::string("DAT_NAME=") + s->q(name);
            from = comma + 1;
        }
        // The brackets are needed because AND binds tighter than OR. Without them the second name
        // would match in every group and mode.
        if (!names.empty()) where += " AND (" + names + ")";
    }
    const std::string sql = "SELECT RTRIM(DAT_NAME) AS DAT_NAME,RTRIM(DAT_VALUE) AS DAT_VALUE ,DAT_TYPE,DAT_LEN FROM " +
                            s->table + where;
    slot(self, S.cSql) = Value(sql);
    // Delete appends this condition later, so it covers the group, mode and scope that were in
    // force at this Load.
    slot(self, S.cWhere) = Value(where);
    Value rows(Array::make());
    // When the query gives no result, the loop is skipped: no values are added and aVars becomes
    // an empty array.
    if (auto got = s->access->rows(vm, kDataSource, sql))
        for (common::SqlRow& r : *got) {
            // The four selected columns are read by position below, so a shorter row is passed
            // over.
            if (r.size() < 4) continue;
            // Text columns come back padded to their width: the value's own length is DAT_LEN.
            const std::string name = upperName(textOf(r[0]));
            const Value v = valueOfStored(vm, std::string(platform::trimRight(textOf(r[1]))), textOf(r[2]),
                                          static_cast<int>(r[3].num()));
            addValue(self, name, v, false);
            // Marks the name as having a row in the table. Save chooses between UPDATE and INSERT
            // by this list.
            listSlot(self, S.aVarName).array().push(Value(name));
            // The row is moved only after its columns were read into name and v; moving it earlier
            // would leave nothing to read.
            rows.array().push(Value(Array::of(std::move(r))));
        }
    slot(self, S.aVars) = rows;
}

// SAVE ----------------------------------------------------------------------------------------------

void ensureDateColumns(xbase::Vm& vm, const SetSql& s) {
    auto& cache = vm.extension<ValueSetCache>();
    const std::string key = platform::cp1252Upper(s.table);
    if (cache.checkedTables.count(key)) return;
    const auto columns = s.access->columns(vm, kDataSource, s.table);
    // The table is not marked as checked when its columns cannot be read, so the next Save that
    // has something to write tries again.
    if (!columns) return;
    const auto has = [&](std::string_view c) {
        for (const auto& n : *columns)
            if (n == c) return true;
        return false;
    };
    if (!has("DAT_FECHA")) s.run("ALTER TABLE " + s.table + " ADD COLUMN DAT_FECHA DATE");
    if (!has("DAT_HORA")) s.run("ALTER TABLE " + s.table + " ADD COLUMN DAT_HORA VARCHAR(08)");
    cache.checkedTables.insert(key);
}

// Gives two quoted literals joined by a comma, in the order DAT_FECHA, DAT_HORA that the INSERT
// expects. The time is local and padded, such as 07:04:09, which fills the eight characters of
// DAT_HORA.
std::string nowDateTimeLiterals(const SetSql& s) {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char date[40], clock[40];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return s.q(date) + "," + s.q(clock);
}

// The type has to match as well as the value, so changing the number 1 to the text "1" is a change
// and the new DAT_TYPE gets written.
bool sameValue(const Value& a, const Value& b) {
    return a.typeLetter() == b.typeLetter() && xbase::valuesEqual(a, b, true, true);
}

// Collects the statements first and runs them together at the end, so a set without changes sends
// none. If sqlOf gives nothing, _lSaved stays false and End will try to save again.
void saveSet(xbase::Vm& vm, const Value& self) {
    auto s = sqlOf(vm, self);
    if (!s) return;
    const std::string group = textOf(slot(self, S.cGroup));
    const std::string mode = textOf(slot(self, S.cMode));
    std::vector<std::string> statements;
    // This reference stays valid through the loop because only _aVarName grows inside it, not
    // _aVarMem.
    auto& mem = listSlot(self, S.aVarMem).array().items();
    for (std::size_t i = 0; i < mem.size(); ++i) {
        if (!mem[i].isArray() || mem[i].array().size() < 2) continue;
        Array& entry = mem[i].array();
        const std::string name = textOf(entry.at(1));
        const Value current = currentOf(self, static_cast<int>(i));
        const auto stored = storedForm(vm, current);
        // A value without a stored form, NIL for instance, leaves its row in the table untouched.
        if (!stored) continue;
        const std::string values = "DAT_VALUE=" + s->q(stored->text) + ",DAT_TYPE=" + s->q(stored->type) +
                                   ",DAT_LEN=" + std::to_string(stored->length);
        if (!wasLoaded(self, name)) {
            // If the row already exists, perhaps written by another program since the Load, MySQL
            // turns the INSERT into an update through the table's unique key. That update covers
            // value, type and length but not DAT_FECHA and DAT_HORA.
            statements.push_back("INSERT INTO " + s->table +
                                 " (DAT_NAME,DAT_GROUP,DAT_VALUE,DAT_TYPE,DAT_MODE,DAT_LEN,DAT_FECHA,DAT_HORA) VALUES (" +
                                 s->q(name) + "," + s->q(group) + "," + s->q(stored->text) + "," + s->q(stored->type) +
                                 "," + s->q(mode) + "," + std::to_string(stored->length) + "," + nowDateTimeLiterals(*s) +
                                 ") ON DUPLICATE KEY UPDATE " + values);
            // From here on the name counts as loaded, so a later Save of this object writes an
            // UPDATE for it, or nothing if the value did not change.
            listSlot(self, S.aVarName).array().push(Value(name));
        } else if (sameValue(current, entry.at(2))) {
            continue;
        } else {
            statements.push_back("UPDATE " + s->table + " SET " + values + " WHERE DAT_NAME =" + s->q(name) +
                                 " AND DAT_GROUP=" + s->q(group) + " AND DAT_MODE =" + s->q(mode));
        }
        // What is in the table now is what a later Save compares with.
        entry.at(2) = current;
    }
    if (!statements.empty()) {
        // Has to come before START TRANSACTION, since ALTER TABLE makes MySQL commit an open
        // transaction by itself. The INSERT statements also name both columns, so these must exist
        // by then.
        ensureDateColumns(vm, *s);
        s->run("START TRANSACTION");
        for (const std::string& sql : statements) s->run(sql);  // a row that cannot be written is left as it was
        s->run("COMMIT");
    }
    // End looks at this flag and does not save again once it is set.
    slot(self, S.lSaved) = Value(true);
}

// ---- the class's messages ------------------------------------------------------------------

void errorBox(std::string_view statement, const std::string& title) { kit::prompter().stop(statement, title); }

// Takes the table as argument 2 and the names to load as argument 3. Group, mode and user are not
// set here; openValueSet fills those slots after this call and before it loads.
void setNew(Args& a) {
    xbase::Object& o = a.object();
    for (int i : {S.aVars, S.aVarMem, S.aVarName, S.aVarVal}) o.slot(i) = Value(Array::make());
    o.slot(S.cTable) = a.isText(2) ? Value(trimmed(a.text(2))) : Value("");
    o.slot(S.cScope) = a.isText(3) ? Value(std::string(a.text(3))) : Value("");
    o.slot(S.lSaved) = Value(false);
    o.slot(S.lDelete) = Value(false);
    o.slot(S.lIsDef) = Value(false);
    o.slot(S.nAt) = Value::integer(0);
    o.slot(S.cSql) = Value("");
    o.slot(S.cWhere) = Value("");
    a.ret(a.self());
}

void setGet(Args& a) {
    if (!a.isText(1)) return;
    const std::string upper = upperName(a.text(1));
    const int entry = entryOf(a.self(), upper);
    Value v = entry >= 0 ? currentOf(a.self(), entry) : Value();
    // A default is taken when the name is unknown or holds NIL. It is also added to the set, so
    // the next Save stores it. Without a type in argument 3 the default keeps its own type.
    if (a.has(2) && v.isNil()) {
        const Value type = a.isText(3) ? a[3] : Value(std::string(1, a[2].typeLetter()));
        v = converted(a.vm(), a[2], type);
        addValue(a.self(), upper, v, true);
    }
    // The type asked for changes only the answer; a value already in the set keeps its own type
    // there.
    a.ret(a.isText(3) ? converted(a.vm(), v, a[3]) : v);
}

void setSet(Args& a) {
    if (!a.isText(1)) return;
    const Value v = converted(a.vm(), a[2], a[3]);
    // isDefined is evaluated before addValue runs, so the new flag tells the state before this
    // assignment.
    addValue(a.self(), a.text(1), v, !isDefined(a.self(), a.text(1)));
    a.ret(v);
}

// Removes the row from the table only; the object's arrays are untouched and Get still answers the
// value. The answer is true even when the statement fails, which is reported in a box instead.
void setDel(Args& a) {
    auto s = sqlOf(a.vm(), a.self());
    if (s && a.isText(1)) {
        const std::string name = upperName(a.text(1));
        const std::string sql = "DELETE FROM " + s->table + " WHERE DAT_NAME =" + s->q(name) + "   AND DAT_GROUP=" +
                                s->q(textOf(slot(a, S.cGroup))) + "   AND DAT_MODE =" + s->q(textOf(slot(a, S.cMode)));
        if (!s->run(sql)) errorBox(sql, common::mi(a.vm(), "No se Puede Borrar ", 1000) + name);
    }
    a.ret(Value(true));
}

void setMoveMode(Args& a) {
    auto s = sqlOf(a.vm(), a.self());
    const kit::ZxSettings zx(a.vm());
    // The set's own user comes first; the program's current user stands in when that slot is
    // empty.
    const std::string user = textOf(slot(a, S.cUser)).empty() ? zx.text("cUsuario") : textOf(slot(a, S.cUser));
    const std::string mode = valueSetMode(a.isText(1) ? a.text(1) : std::string_view(), user, zx.text("cPcName"));
    if (s) {
        const std::string sql = "UPDATE " + s->table + " SET DAT_MODE =" + s->q(mode) + "  WHERE DAT_GROUP=" +
                                s->q(textOf(slot(a, S.cGroup))) + "   AND DAT_MODE =" + s->q(textOf(slot(a, S.cMode)));
        if (!s->run(sql)) errorBox(sql, common::mi(a.vm(), "No se Puede Mover el Modo /TDataSet", 1001) + mode);
    }
    // Set after the UPDATE, because its condition must still find the rows under the old mode.
    slot(a, S.cMode) = Value(mode);
    a.ret(Value(true));
}

void setDelGroup(Args& a) {
    // There is no test on DAT_MODE, so the group's rows go for every user and workstation.
    if (auto s = sqlOf(a.vm(), a.self())) s->run("DELETE FROM " + s->table + " WHERE DAT_GROUP=" + s->q(textOf(slot(a, S.cGroup))));
    // Makes End drop the set from the cache instead of saving it, which could write the deleted
    // group's values back.
    slot(a, S.lDelete) = Value(true);
    slot(a, S.lSaved) = Value(false);
    a.ret(Value(true));
}

void setDelete(Args& a) {
    bool ok = false;
    if (auto s = sqlOf(a.vm(), a.self())) ok = s->run("DELETE FROM " + s->table + textOf(slot(a, S.cWhere)));
    a.ret(Value(ok));
}

void removeFromCache(xbase::Vm& vm, const Value& self) {
    auto& items = vm.extension<ValueSetCache>().list.array().items();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (it->isArray() && it->array().size() >= 3 && it->array().at(3).identity() == self.identity()) {
            items.erase(it);
            // erase invalidates the iterator, so the loop must stop here.
            break;
        }
    slot(self, S.nAt) = Value::integer(0);
}

// Argument 1 says whether to save and defaults to true. A deleted group takes precedence over it.
void setEnd(Args& a) {
    if (slot(a, S.lDelete).logical()) {
        removeFromCache(a.vm(), a.self());
    } else if (a.logical(1, true) && !slot(a, S.lSaved).logical()) {
        saveSet(a.vm(), a.self());
    }
    a.ret(Value(true));
}

// Searches the rows of the last Load, not the current values, so names added since are not found.
// Positions count from 1, and 0 means none.
void setGetPos(Args& a) {
    kit::prompter().info(common::mi(a.vm(), "GetPos Class TDATASET, Obsoleto", 1002));
    const std::string upper = a.isText(1) ? upperName(a.text(1)) : std::string();
    const auto& rows = listSlot(a.self(), S.aVars).array().items();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].isArray() && !rows[i].array().empty() && upperName(textOf(rows[i].array().at(1))) == upper)
            return a.ret(Value::integer(static_cast<std::int64_t>(i + 1)));
    a.ret(Value::integer(0));
}

// Messages the class does not define: "_NAME" adds the value (new when the
// set lacks it) and answers it; "NAME" reads a value of the set; an
// undeclared name shows a box and raises the error (quietly NIL while IsDef
// probes).
void setOnError(Args& a) {
    const std::string message = xbase::memberName(a.text(1));
    // Assigning COLOR arrives as "_COLOR": the underscore is cut off and the rest is the name. A
    // lone "_" is too short to be an assignment and is read as a name.
    if (message.size() > 1 && message[0] == '_') {
        const std::string name = message.substr(1);
        addValue(a.self(), name, a.arg(2), !isDefined(a.self(), name));
        return a.ret(a.arg(2));
    }
    const int entry = entryOf(a.self(), message);
    if (entry >= 0) return a.ret(currentOf(a.self(), entry));
    if (slot(a, S.lIsDef).logical()) return a.ret(Value());
    kit::prompter().stop(common::mi(a.vm(), "Variable ", 1003) + message +
                         common::mi(a.vm(), " no Existe, Class TdataSet", 1004));
    a.ret(xbase::raiseMessageNotUnderstood(a.vm(), a.self(), message));
}

void defineTDataSet(xbase::Registry& reg) {
    // Each data call also receives the address of a field of S, which ties the member to the index
    // used by slot(). A new member needs both its field in Slots and its line here.
    xbase::ClassBuilder b = reg.defineClass("TDataSet");
    b.data("aVars", Value(), &S.aVars)
        .data("cName", Value(""), &S.cName)
        .data("nPos", Value::integer(0), &S.nPos)
        .data("_cTable", Value(""), &S.cTable)
        .data("_cGroup", Value(""), &S.cGroup)
        .data("_cScope", Value(""), &S.cScope)
        .data("_cMode", Value("ALL"), &S.cMode)
        .data("_cUser", Value(""), &S.cUser)
        .data("_lSaved", Value(false), &S.lSaved)
        .data("_nAt", Value::integer(0), &S.nAt)
        .data("_lIsDef", Value(false), &S.lIsDef)
        .data("_aVarMem", Value(), &S.aVarMem)
        .data("_lDelete", Value(false), &S.lDelete)
        .data("_aVarName", Value(), &S.aVarName)
        .data("_cSql", Value(""), &S.cSql)
        .data("_cWhere", Value(""), &S.cWhere)
        .data("_aVarVal", Value(), &S.aVarVal);
    b.method("New", &setNew)
        .method("ClassName", [](Args& a) { a.ret(Value("DATASET")); })
        .method("Load", [](Args& a) {
            loadSet(a.vm(), a.self());
            a.ret(a.self());
        })
        .method("Get", &setGet)
        .method("Set", &setSet)
        .method("Add", [](Args& a) {
            if (a.isText(1)) addValue(a.self(), a.text(1), a[2], a.logical(3, true));
            a.ret(a.self());
        })
        .method("IsDef", [](Args& a) {
            slot(a, S.lIsDef) = Value(true);
            const bool defined = a.isText(1) && isDefined(a.self(), a.text(1));
            slot(a, S.lIsDef) = Value(false);
            a.ret(Value(defined));
        })
        .method("Del", &setDel)
        .method("Delete", &setDelete)
        .method("DelGroup", &setDelGroup)
        .method("MoveMode", &setMoveMode)
        .method("Save", [](Args& a) {
            saveSet(a.vm(), a.self());
            a.ret(Value(true));
        })
        .method("End", &setEnd)
        .method("GetPos", &setGetPos)
        .method("WBrowse", [](Args& a) {
            // Shows the loaded rows when the program has registered VIEWARRAY; without it nothing
            // opens and the answer is still true.
            if (a.vm().registry().has("VIEWARRAY")) a.vm().call("VIEWARRAY", {slot(a, S.aVars)});
            a.ret(Value(true));
        })
        .method("Inspect", [](Args& a) { a.ret(common::runScriptHook(a.vm(), "INSPECT", {a.self()}).value); })
        .onError(&setOnError);
}

// ---- functions --------------------------------------------------------------------------------

std::string textArg(const Args& a, int n, std::string_view otherwise = {}) {
    return a.isText(n) ? std::string(a.text(n)) : std::string(otherwise);
}

// Maps the arguments shared by DATASET, DATACONFIG and DATACNF. The table is passed in separately
// because only DATASET takes it from its arguments, as number 4; argument 3 is not read.
ValueSetRequest requestOf(const Args& a, std::string table) {
    ValueSetRequest r;
    r.group = textArg(a, 1, "CONFIG");
    r.mode = textArg(a, 2, "ALL");
    r.table = std::move(table);
    r.user = textArg(a, 5);
    r.scope = textArg(a, 6);
    r.cache = a.logical(7, true);
    r.computer = textArg(a, 8);
    return r;
}

}  // namespace

std::string valueSetMode(std::string_view mode, std::string_view user, std::string_view computer) {
    const std::string m = trimmed(mode);
    const std::string upper = platform::cp1252Upper(m);
    if (m.empty()) return "ALL";
    // Only the beginning counts, in either case, so "user" and "USERS" both give the user's code.
    // Other modes keep their own spelling.
    if (upper.starts_with("USER")) return trimmed(user);
    if (upper.starts_with("PC")) return trimmed(computer);
    return m;
}

Value openValueSet(xbase::Vm& vm, const ValueSetRequest& request) {
    const kit::ZxSettings zx(vm);
    auto& cache = vm.extension<ValueSetCache>();
    // The list starts anew at each call, so it holds at most the set opened last. The checked
    // table names are kept.
    cache.list = Value(Array::make());
    const std::string table = request.table.empty() ? zx.text("cZxDataSet", "ZXDATASET") : request.table;
    const std::string user = request.user.empty() ? zx.text("cUsuario") : request.user;
    const std::string computer = request.computer.empty() ? zx.text("cPcName") : request.computer;
    xbase::Class* cls = vm.registry().findClass("TDATASET");
    if (cls == nullptr) return Value();
    const Value set = vm.send(Value(cls->instantiate()), "New", {Value(), Value(table), Value(request.scope)});
    const std::string mode = valueSetMode(request.mode, user, computer);
    // Group and mode must be in place before loadSet, which builds its condition from them.
    slot(set, S.cGroup) = Value(trimmed(request.group));
    slot(set, S.cMode) = Value(mode);
    slot(set, S.cUser) = Value(user);
    loadSet(vm, set);
    // Tests the mode as requested, since the resolved one is already the user's code and no longer
    // shows that it came from "USER".
    if (request.cache && !platform::cp1252Upper(trimmed(request.mode)).starts_with("USER")) {
        cache.list.array().push(Value(Array::of({Value(trimmed(request.group)), Value(mode), set})));
        slot(set, S.nAt) = Value::integer(static_cast<std::int64_t>(cache.list.array().size()));
    }
    return set;
}

void registerValueSets(xbase::Registry& reg) {
    defineTDataSet(reg);
    reg.add("DATASET", [](Args& a) { a.ret(openValueSet(a.vm(), requestOf(a, textArg(a, 4)))); });
    reg.add("DATACONFIG", [](Args& a) { a.ret(openValueSet(a.vm(), requestOf(a, "ZXDATACNF"))); });
    reg.add("DATACNF", [](Args& a) { a.ret(openValueSet(a.vm(), requestOf(a, "ZXDATACNF"))); });
    reg.add("RELEASEDATASET", [](Args& a) {
        // Only empties the list; sets in it are neither saved nor ended.
        a.vm().extension<ValueSetCache>().list = Value(Array::make());
        a.ret(Value(true));
    });
}

}  // namespace zx::shell
