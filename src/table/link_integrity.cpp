// Referential integrity over the link table ZXLINK: the link closure of a
// table (GETLINK, ISINTREF), join clauses between linked tables (INNERJOIN),
// the update-field lists (GETFIELDINTREF, GETFIELDCOMMON, GETLINKCOMUN),
// and the cascades: deleting the dependent rows of deleted master rows
// (DELETEJOIN) and carrying copied fields and changed keys to dependents
// (UPDATEJOIN, UPDATECOMUN, REPLACEJOIN).
//
// A cascade runs inside the transaction of the change that caused it (the
// caller's, or one of its own), so a refusal half-way leaves every table as
// it was; each table is visited once per cascade, so links in both
// directions cascade once.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/class_support.h"
#include "db/data_dictionary.h"
#include "kit/prompter.h"
#include "platform/codec.h"
#include "table/link_integrity.h"
#include "table/one_row_support.h"
#include "table/sql_conditions.h"
#include "table/sql_functions.h"
#include "table/statement_runner.h"
#include "table/transaction_functions.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// One ZXLINK row with its field lists already split. Lists pair by position: masterKeys[i] matches
// dependentKeys[i], and masterSets[i] is the field copied into dependentSets[i]. The two sides may
// differ in length, so the users of a row pair them only up to the shorter one.
struct LinkRow {
    std::string master, dependent;
    std::vector<std::string> masterKeys, dependentKeys, masterSets, dependentSets;
    // The key lists as stored, trimmed but neither split nor upper-cased. They travel in the
    // closure as elements 7 and 8, where innerJoin splits them again.
    std::string masterKeyText, dependentKeyText;
    bool update = false, cascadeDelete = false;
};

// What one program's integrity functions keep: the closures per table, the
// tables visited by the running cascade and the pair caches.
struct LinkState {
    // Keyed by upper-case table name. A table without links is stored too, as an empty array, so
    // it is not queried again.
    std::map<std::string, Value> closures;
    std::map<std::string, Value> fieldIntRef;
    std::map<std::string, Value> commonLinks;
    // Shared by the delete and the update cascades, so a new cascade must start with it cleared:
    // deleteJoin does so when fresh, fnUpdateJoin before its first call.
    std::set<std::string> visited;
    Value checkerFields = Value::newArray(0);
};

// The state hangs on the Vm, so closures and visited tables of one Vm are not seen by another.
LinkState& linkState(xbase::Vm& vm) { return vm.extension<LinkState>(); }

// Splits a comma list into trimmed upper-case names and drops empty items: "cod, ano," gives COD
// and ANO. A dropped item moves the later ones up a place, which matters because the lists of a
// link are paired by position.
std::vector<std::string> fieldList(const Value& v) {
    std::vector<std::string> out;
    std::string text(v.text());
    std::size_t start = 0;
    // The test is <= so that the piece after the last comma is also taken. Empty text makes one
    // pass, yields an empty item and ends with start at 1.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = upperTrim(std::string_view(text).substr(start, comma - start));
        if (!item.empty()) out.push_back(item);
        start = comma + 1;
    }
    return out;
}

// Accepts a flag column that arrives either as a logical or as a number. Anything else, NIL and
// text included, counts as false.
bool flag(const Value& v) { return v.isLogical() ? v.logical() : v.isNumber() ? v.num() != 0 : false; }

// The ZXLINK rows under a condition, in LNK_TABLED order.
std::vector<LinkRow> linkRows(xbase::Vm& vm, const std::string& where, const std::string& order = "LNK_TABLED") {
    std::vector<LinkRow> out;
    // An installation whose dictionary has no link table has no links.
    if (!db::DataDictionary::of(vm).find("ZXLINK")) return out;
    // The condition and the order go into the statement as they are, so callers build their values
    // through is(). LNK_RUN is not kept in LinkRow; a caller that needs it filters on it in the
    // condition.
    const Value cursor = openCursor(vm,
                                    "SELECT LNK_TABLES,LNK_FIELDS,LNK_TABLED,LNK_FIELDD,LNK_SETS,LNK_SETD,LNK_UPDATE,"
                                    "LNK_DELETE,LNK_RUN FROM ZXLINK WHERE " + where + " ORDER BY " + order,
                                    true);
    // Without a row buffer, or with fewer than the nine selected columns, the list stays empty and
    // callers go on as for a table without links.
    if (const ResultBuffer* rows = rowsOf(cursor); rows != nullptr && rows->fieldCount() >= 9)
        for (std::size_t r = 0; r < rows->rowCount(); ++r) {
            LinkRow l;
            l.master = upperTrim(rows->cell(r, 0).text());
            l.masterKeyText = std::string(trimBlanksOf(rows->cell(r, 1).text()));
            l.masterKeys = fieldList(rows->cell(r, 1));
            l.dependent = upperTrim(rows->cell(r, 2).text());
            l.dependentKeyText = std::string(trimBlanksOf(rows->cell(r, 3).text()));
            l.dependentKeys = fieldList(rows->cell(r, 3));
            l.masterSets = fieldList(rows->cell(r, 4));
            l.dependentSets = fieldList(rows->cell(r, 5));
            l.update = flag(rows->cell(r, 6));
            l.cascadeDelete = flag(rows->cell(r, 7));
            out.push_back(std::move(l));
        }
    endCursor(vm, cursor);
    return out;
}

// Builds a comparison of a column with a table name; the SQL builder writes the operator and the
// literal. Names must come in upper case where the stored ones are, since nothing is converted
// here.
std::string is(xbase::Vm& vm, std::string_view column, std::string_view table) {
    return std::string(column) + sqlBuilder(vm).where("=", Value(table));
}

Value textList(const std::vector<std::string>& items) {
    Value out = Value::newArray(0);
    for (const std::string& s : items) out.array().push(Value(s));
    return out;
}

// Takes the first list by value because it is extended and returned; the caller's list stays as it
// was. Keys come first, then copied fields.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Walks the links depth first, from a table to its dependents and on to theirs, adding one entry
// per master and dependent pair. With links A to B and B to A, starting at A gives {A,B} and
// {B,A}; the second arrival at A returns at once.
void addClosure(xbase::Vm& vm, const std::string& table, Value& list, std::set<std::string>& seen) {
    // The table is marked before its links are followed. Without this, links in a circle would
    // recurse without end.
    if (!seen.insert(table).second) return;
    for (const LinkRow& l : linkRows(vm, is(vm, "LNK_TABLES", table) + " AND (LNK_UPDATE=1 OR LNK_DELETE=1)")) {
        bool listed = false;
        for (const Value& e : list.array().items())
            listed = listed || (e.array().at(1).text() == l.master && e.array().at(2).text() == l.dependent);
        // The first row of a pair wins; further rows between the same two tables add nothing.
        // Positions count from 1: master, dependent, master fields, dependent fields, whether
        // fields are copied, whether deletes cascade, and the two key texts. innerJoin reads 1, 2,
        // 7 and 8, so the order must hold.
        if (!listed)
            list.array().push(Value(Array::of(
                {Value(l.master), Value(l.dependent), textList(joined(l.masterKeys, l.masterSets)),
                 textList(joined(l.dependentKeys, l.dependentSets)), Value(!l.masterSets.empty()),
                 Value(l.cascadeDelete), Value(l.masterKeyText), Value(l.dependentKeyText)})));
        // Followed even when the pair was listed already; the seen set makes the repeat harmless.
        addClosure(vm, l.dependent, list, seen);
    }
}

// GETLINK (table): the link closure, cached.
Value closureOf(xbase::Vm& vm, std::string_view table) {
    const std::string t = upperTrim(table);
    LinkState& state = linkState(vm);
    // Changes in ZXLINK do not show for a table cached here until clearLinkCaches has run.
    if (auto it = state.closures.find(t); it != state.closures.end()) return it->second;
    Value list = Value::newArray(0);
    std::set<std::string> seen;
    addClosure(vm, t, list, seen);
    state.closures[t] = list;
    return list;
}

// INNERJOIN (table 1, table 2, kind).
std::string innerJoin(xbase::Vm& vm, std::string_view first, std::string_view second, std::string_view kind) {
    // Upper case on both names, because the closure entries they are compared with hold upper-case
    // names.
    const std::string a = upperTrim(first), b = upperTrim(second);
    // The closure of the first table holds links that lead away from it. If the link is only
    // declared from the second table, it is found in the second pass.
    for (const std::string& owner : {a, b}) {
        const Value closure = closureOf(vm, owner);
        for (const Value& e : closure.array().items()) {
            const std::string master(e.array().at(1).text()), dependent(e.array().at(2).text());
            // A closure also holds links between other tables further down; only one joining these
            // two directly, in either direction, counts.
            if (!((master == a && dependent == b) || (master == b && dependent == a))) continue;
            const std::vector<std::string> mk = fieldList(e.array().at(7)), dk = fieldList(e.array().at(8));
            std::string on;
            const std::size_t n = std::min(mk.size(), dk.size());
            // With key texts "COD,ANO" on both sides, master M and dependent D, this gives M.COD =
            // D.COD AND M.ANO = D.ANO, and the next step puts it in brackets because there are two
            // pairs.
            for (std::size_t i = 0; i < n; ++i)
                on += (i ? " AND " : "") + master + "." + mk[i] + " = " + dependent + "." + dk[i];
            if (n >= 2) on = "(" + on + ")";
            // The joined table is the second argument whichever side is the master, so the clause
            // fits after a FROM that names the first. No link between the two gives an empty
            // string.
            return std::string(kind) + " JOIN " + b + " ON " + on;
        }
    }
    return {};
}

// The condition of one row of a result on the listed fields: every field
// compared, joined by AND.
std::string rowCondition(xbase::Vm& vm, const ResultBuffer& rows, std::size_t r, const std::vector<std::string>& fields) {
    const SqlBuilder b = sqlBuilder(vm);
    std::string out;
    for (const std::string& f : fields) {
        const int at = rows.fieldIndex(f);
        // A field the result does not carry is left out of the condition. If none is carried, the
        // condition is empty and the caller must not use it as a filter.
        if (at < 0) continue;
        const Value v = rows.cell(r, static_cast<std::size_t>(at));
        out += (out.empty() ? "" : " AND ") + f + b.where("=", v.isText() ? Value(trimBlanksOf(v.text())) : v);
    }
    return out;
}

}  // namespace

// Deletes the rows that depend on the master rows under the condition; the master rows themselves
// are left to the caller, unless a circular link leads back to them. The result is false only when
// the table was already visited in this cascade. It is true on failure as well, so callers must
// test error.
bool deleteJoin(xbase::Vm& vm, std::string_view table, bool fresh, std::string_view condition, std::string& error) {
    LinkState& state = linkState(vm);
    // The recursive call passes false: clearing here in mid-cascade would forget the visited
    // tables and let circular links run on.
    if (fresh) state.visited.clear();
    const std::string t = upperTrim(table);
    const std::vector<LinkRow> links = linkRows(vm, is(vm, "LNK_TABLES", t) + " AND LNK_DELETE=1");
    if (!state.visited.insert(t).second) return false;
    // Groups the links by dependent, so each dependent is read and deleted from once. The pointers
    // refer into links, which must stay unchanged while the groups are in use.
    std::map<std::string, std::vector<const LinkRow*>> byDependent;
    for (const LinkRow& l : links) byDependent[l.dependent].push_back(&l);
    // Every dependent's rows are found before any is deleted: a cascade
    // through links in both directions may delete the master rows early.
    struct Found {
        std::string dependent;
        Value connection;
        std::vector<std::string> keys;
    };
    // Holds the row conditions as text, so they remain usable after the cursors are closed and the
    // master rows are gone.
    std::vector<Found> found;
    for (const auto& [dependent, group] : byDependent) {
        // The dependent rows whose fields hold a key of the master rows
        // under the condition (the condition applies to the master alone).
        std::vector<std::string> fields, masters;
        // Key pairs of several links to one dependent form a single tuple, so a row must match all
        // of them together. A dependent field named twice keeps its first master field.
        for (const LinkRow* l : group) {
            const std::size_t n = std::min(l->masterKeys.size(), l->dependentKeys.size());
            for (std::size_t i = 0; i < n; ++i)
                if (std::find(fields.begin(), fields.end(), l->dependentKeys[i]) == fields.end()) {
                    fields.push_back(l->dependentKeys[i]);
                    masters.push_back(l->masterKeys[i]);
                }
        }
        if (fields.empty()) continue;
        std::string select, inner;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            select += (i ? "," : "") + fields[i];
            inner += (i ? "," : "") + masters[i];
        }
        // With keys COD and ANO the statement reads SELECT COD,ANO FROM D WHERE (COD,ANO) IN
        // (SELECT COD,ANO FROM M ...). A single field needs no brackets.
        const std::string tuple = fields.size() > 1 ? "(" + select + ")" : select;
        const Value cursor = openCursor(vm,
                                        "SELECT " + select + " FROM " + dependent + " WHERE " + tuple + " IN (SELECT " +
                                            inner + " FROM " + t + withWhere(condition) + ")",
                                        true);
        if (!hasStructure(cursor)) {
            error = cursor.isObject() ? std::string(db::memberOf(vm, cursor, "cError").text()) : std::string();
            // The message must never stay empty on failure, because callers recognise a failure
            // only by a non-empty error.
            if (error.empty()) error = "No se pudo leer " + dependent;
            endCursor(vm, cursor);
            return true;
        }
        // Keeps the connection the rows were read through, so the later DELETE runs on the same
        // one.
        Found f{dependent, db::memberOf(vm, cursor, "oOdbc"), {}};
        const ResultBuffer& rows = *rowsOf(cursor);
        for (std::size_t r = 0; r < rows.rowCount(); ++r) {
            const std::string key = rowCondition(vm, rows, r, fields);
            // Rows with equal keys give the same condition and are kept once: 500 lines of one
            // order add a single key.
            if (!key.empty() && std::find(f.keys.begin(), f.keys.end(), key) == f.keys.end()) f.keys.push_back(key);
        }
        endCursor(vm, cursor);
        found.push_back(std::move(f));
    }
    // Each dependent once, its found rows under one condition: cascaded
    // further first, then deleted.
    for (const Found& f : found) {
        // Nothing depends on the deleted rows. Going on would leave the WHERE text empty, and the
        // DELETE would then empty the whole dependent table.
        if (f.keys.empty()) continue;
        std::string where;
        // Two keys k1 and k2 become " WHERE (k1) OR (k2)". The same text serves as the condition
        // for the next level and as the end of the DELETE.
        for (const std::string& key : f.keys) where += (where.empty() ? " WHERE (" : " OR (") + key + ")";
        // The next level finds its rows by a subselect on this dependent, so it must run while
        // these rows still exist. For a table already visited it returns false, and the rows are
        // still deleted below.
        deleteJoin(vm, f.dependent, false, where, error);
        if (!error.empty()) return true;
        const StatementResult r = runStatement(vm, f.connection, "DELETE FROM " + f.dependent + where, "DELETE");
        if (!r) {
            error = r.error;
            return true;
        }
    }
    return true;
}

// Names the dependents that still hold rows for the master rows under the condition, over links
// that do not cascade deletes. Each link is tested on its own, so one match is enough. A failed
// read returns an empty list with error set, so an empty list means "nothing blocks" only when
// error is empty.
std::vector<std::string> blockingDependents(xbase::Vm& vm, std::string_view table, std::string_view condition,
                                            std::string& error) {
    const std::string t = upperTrim(table);
    std::vector<std::string> out;
    for (const LinkRow& l : linkRows(vm, is(vm, "LNK_TABLES", t) + " AND LNK_DELETE=0")) {
        const std::size_t n = std::min(l.masterKeys.size(), l.dependentKeys.size());
        // Skips links without a usable key pair, links of a table to itself, and dependents
        // already found to block.
        if (n == 0 || l.dependent == t || std::find(out.begin(), out.end(), l.dependent) != out.end()) continue;
        std::string select, inner;
        for (std::size_t i = 0; i < n; ++i) {
            select += (i ? "," : "") + l.dependentKeys[i];
            inner += (i ? "," : "") + l.masterKeys[i];
        }
        const std::string tuple = n > 1 ? "(" + select + ")" : select;
        // One row proves the dependency, hence LIMIT 1.
        const Value cursor = openCursor(vm,
                                        "SELECT " + select + " FROM " + l.dependent + " WHERE " + tuple + " IN (SELECT " +
                                            inner + " FROM " + t + withWhere(condition) + ") LIMIT 1",
                                        true);
        if (!hasStructure(cursor)) {
            error = cursor.isObject() ? std::string(db::memberOf(vm, cursor, "cError").text()) : std::string();
            if (error.empty()) error = "No se pudo leer " + l.dependent;
            endCursor(vm, cursor);
            return {};
        }
        if (rowsOf(cursor)->rowCount() > 0) out.push_back(l.dependent);
        endCursor(vm, cursor);
    }
    return out;
}

// True when the closure has an entry, that is, at least one link that updates or deletes; a link
// with neither flag does not count.
bool hasLinks(xbase::Vm& vm, std::string_view table) {
    const Value c = closureOf(vm, table);
    return c.isArray() && !c.array().empty();
}

namespace {

// UPDATEJOIN (table): copied fields carried to every dependent row that
// differs, through the closure.
bool updateJoin(xbase::Vm& vm, std::string_view table, std::string& error) {
    LinkState& state = linkState(vm);
    const std::string t = upperTrim(table);
    // Marked before going down, so circular links end here; false tells that the table was already
    // handled.
    if (!state.visited.insert(t).second) return false;
    std::vector<std::string> dependents;
    for (const LinkRow& l : linkRows(vm, is(vm, "LNK_TABLES", t) + " AND LNK_UPDATE=1")) {
        // Noted before the check on copied fields, so a link that copies nothing still leads the
        // cascade on to its dependent.
        dependents.push_back(l.dependent);
        const std::size_t keys = std::min(l.masterKeys.size(), l.dependentKeys.size());
        const std::size_t sets = std::min(l.masterSets.size(), l.dependentSets.size());
        if (sets == 0) continue;
        std::string assign, match, differ;
        // For NAME copied to CLINAME and key COD the statement is UPDATE D,M SET D.CLINAME=M.NAME
        // WHERE (M.COD=D.COD) AND (M.NAME<>D.CLINAME). The last part leaves rows that already
        // agree untouched.
        for (std::size_t i = 0; i < sets; ++i) {
            assign += (i ? "," : "") + l.dependent + "." + l.dependentSets[i] + "=" + t + "." + l.masterSets[i];
            differ += (i ? " OR " : "") + t + "." + l.masterSets[i] + "<>" + l.dependent + "." + l.dependentSets[i];
        }
        for (std::size_t i = 0; i < keys; ++i)
            match += (i ? " AND " : "") + t + "." + l.masterKeys[i] + "=" + l.dependent + "." + l.dependentKeys[i];
        const std::string sql = "UPDATE " + l.dependent + "," + t + " SET " + assign + " WHERE (" + match + ")" +
                                " AND (" + differ + ")";
        listOut(vm, "updatejoin " + sql);
        const StatementResult r = runStatement(vm, tableConnection(vm, l.dependent), sql, "UPDATEJOIN");
        if (!r) {
            listOut(vm, r.error + std::string(kCrLf) + sql);
            // The first error is kept and the remaining links still run; the transaction in
            // fnUpdateJoin is failed at the end.
            if (error.empty()) error = r.error;
        }
    }
    // Dependents follow only after all of this table's updates, because they pass on the values
    // just copied: in a chain A, B, C, C must read B's new fields.
    for (const std::string& d : dependents) updateJoin(vm, d, error);
    return true;
}

void fnDeleteJoin(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value connection = tableConnection(vm, a.text(1));
    TransactionScope scope(transactionTargetOf(vm, connection));
    std::string error;
    // The second argument defaults to a fresh cascade. Passing false keeps the tables visited by
    // an earlier call, and these are then skipped.
    const bool visited = deleteJoin(vm, a.text(1), a.logical(2, true), a.text(3), error);
    if (!error.empty()) {
        scope.fail(error);
        // The returned value stays true after a failure, so a script finds the reason in cError.
        zxSettings(vm).set("cError", Value(error));
    } else {
        scope.commit();
    }
    a.ret(Value(visited));
}

void fnUpdateJoin(Args& a) {
    xbase::Vm& vm = a.vm();
    // updateJoin never clears the visited set itself, as it calls itself for each dependent, so
    // the clearing has to happen here.
    linkState(vm).visited.clear();
    const Value connection = tableConnection(vm, a.text(1));
    TransactionScope scope(transactionTargetOf(vm, connection));
    std::string error;
    const bool done = updateJoin(vm, a.text(1), error);
    if (error.empty())
        scope.commit();
    else
        scope.fail(error);
    a.ret(Value(done));
}

// GETFIELDINTREF (table): {master, dependent fields} of the table's active update links.
void fnGetFieldIntRef(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string t = upperTrim(a.text(1));
    LinkState& state = linkState(vm);
    if (auto it = state.fieldIntRef.find(t); it != state.fieldIntRef.end()) return a.ret(it->second);
    Value out = Value::newArray(0);
    // Searches by the dependent column, so the table asked about is the one that receives the
    // fields and the result names its masters.
    for (const LinkRow& l : linkRows(vm, is(vm, "LNK_TABLED", t) + " AND LNK_UPDATE=1 AND LNK_RUN=1", "LNK_TABLES"))
        out.array().push(Value(Array::of({Value(l.master), Value(l.dependentKeyText)})));
    state.fieldIntRef[t] = out;
    a.ret(out);
}

// GETFIELDCOMMON (master, dependent): the field pairs of the pair's deleting links.
void fnGetFieldCommon(Args& a) {
    xbase::Vm& vm = a.vm();
    Value out = Value::newArray(0);
    for (const LinkRow& l : linkRows(vm, is(vm, "LNK_TABLES", upperTrim(a.text(1))) + " AND " +
                                             is(vm, "LNK_TABLED", upperTrim(a.text(2))) + " AND LNK_DELETE=1",
                                     "LNK_UPDATE")) {
        // Key pairs come before copied pairs within each link, as {master field, dependent field}.
        for (std::size_t i = 0; i < std::min(l.masterKeys.size(), l.dependentKeys.size()); ++i)
            out.array().push(Value(Array::of({Value(l.masterKeys[i]), Value(l.dependentKeys[i])})));
        for (std::size_t i = 0; i < std::min(l.masterSets.size(), l.dependentSets.size()); ++i)
            out.array().push(Value(Array::of({Value(l.masterSets[i]), Value(l.dependentSets[i])})));
    }
    a.ret(out);
}

// GETLINKCOMUN (master, dependent): the first link row's key and copied field lists.
Value linkCommon(xbase::Vm& vm, std::string_view master, std::string_view dependent) {
    const std::string key = upperTrim(master) + "." + upperTrim(dependent);
    LinkState& state = linkState(vm);
    if (auto it = state.commonLinks.find(key); it != state.commonLinks.end()) return it->second;
    Value out = Value::newArray(0);
    const auto rows = linkRows(vm, is(vm, "LNK_TABLES", upperTrim(master)) + " AND " +
                                       is(vm, "LNK_TABLED", upperTrim(dependent)));
    // Only the first row is looked at. If it copies no fields the answer is an empty array, which
    // is cached too and makes fnUpdateComun return false.
    if (!rows.empty() && !rows.front().masterSets.empty()) {
        const LinkRow& l = rows.front();
        out = Value(Array::of({textList(l.masterKeys), textList(l.dependentKeys), textList(l.masterSets),
                               textList(l.dependentSets)}));
    }
    state.commonLinks[key] = out;
    return out;
}

// UPDATECOMUN (master, dependent, key expression, key value).
void fnUpdateComun(Args& a) {
    xbase::Vm& vm = a.vm();
    const std::string master = upperTrim(a.text(1)), dependent = upperTrim(a.text(2));
    const Value link = linkCommon(vm, master, dependent);
    if (!link.isArray() || link.array().empty()) return a.ret(Value(false));
    // A reference into link, which has to outlive it. items() counts from 0: master keys,
    // dependent keys, master fields, dependent fields.
    const std::vector<Value>& parts = link.array().items();
    std::string assign, match;
    const auto& mk = parts[0].array().items();
    const auto& dk = parts[1].array().items();
    const auto& ms = parts[2].array().items();
    const auto& ds = parts[3].array().items();
    for (std::size_t i = 0; i < std::min(ms.size(), ds.size()); ++i)
        assign += std::string(i ? " , " : "") + dependent + "." + std::string(ds[i].text()) + "=" + master + "." +
                  std::string(ms[i].text());
    for (std::size_t i = 0; i < std::min(mk.size(), dk.size()); ++i)
        match += std::string(i ? " AND " : "") + master + "." + std::string(mk[i].text()) + "=" + dependent + "." +
                 std::string(dk[i].text());
    // The CONCAT limits the update to the master rows with the given key. A key expression
    // "COD,ANO" compares CONCAT(COD,ANO) with the fourth argument, which must be joined in the
    // same order.
    const std::string sql = " UPDATE " + dependent + "," + master + " SET " + assign + " WHERE " + match +
                            " AND CONCAT(" + std::string(a.text(3)) + ")" + sqlBuilder(vm).where("=", a[4]);
    runInTransaction(vm, tableConnection(vm, dependent), sql, "UPDATECOMUN");
    a.ret(Value(true));
}

// REPLACEJOIN (table, cursor after the change, cursor before it).
void fnReplaceJoin(Args& a) {
    xbase::Vm& vm = a.vm();
    const CursorHandle* after = cursorHandleOf(a[2]);
    const CursorHandle* before = cursorHandleOf(a[3]);
    // Without the row as it was before the change there is no old key to find the dependents by.
    if (before == nullptr || before->cursor.recCount() == 0) return a.ret(Value(false));
    const SqlBuilder b = sqlBuilder(vm);
    const std::string t = upperTrim(a.text(1));
    const Value connection = tableConnection(vm, t);
    TransactionScope scope(transactionTargetOf(vm, connection));
    std::string error;
    for (const LinkRow& l : linkRows(vm, is(vm, "LNK_TABLES", t) + " AND LNK_UPDATE=1")) {
        std::vector<std::string> conditions, changes;
        // Adds one field pair to the statement. Key fields give both a condition and, when
        // changed, an assignment; copied fields give only the assignment.
        auto pair = [&](const std::string& mf, const std::string& df, bool key) {
            const Value old = before->cursor.value(mf);
            // A field absent from the cursor after the change, or a missing cursor, counts as
            // unchanged.
            const Value now = after != nullptr && after->cursor.rows().fieldIndex(mf) >= 0 ? after->cursor.value(mf) : old;
            // The condition uses the old value, since the dependents still hold it. For a key COD
            // changed from A1 to B2 the update sets B2 where COD is A1.
            const std::string cond = df + b.where("=", old.isText() ? Value(trimBlanksOf(old.text())) : old);
            if (key && std::find(conditions.begin(), conditions.end(), cond) == conditions.end())
                conditions.push_back(cond);
            // Old and new are compared as SQL literals, so values of any type are told apart in
            // the form the statement would carry.
            if (b.literal(now) != b.literal(old)) changes.push_back(df + b.where("=", now));
        };
        for (std::size_t i = 0; i < std::min(l.masterKeys.size(), l.dependentKeys.size()); ++i)
            pair(l.masterKeys[i], l.dependentKeys[i], true);
        for (std::size_t i = 0; i < std::min(l.masterSets.size(), l.dependentSets.size()); ++i)
            pair(l.masterSets[i], l.dependentSets[i], false);
        // No changed field means nothing to carry, and no condition would mean updating every row
        // of the dependent.
        if (changes.empty() || conditions.empty()) continue;
        std::string set, where;
        for (const std::string& c : changes) set += (set.empty() ? "" : ",") + c;
        for (const std::string& c : conditions) where += (where.empty() ? "" : " AND ") + c;
        const StatementResult r =
            runStatement(vm, tableConnection(vm, l.dependent), "UPDATE " + l.dependent + " SET " + set + " WHERE " + where,
                         "REPLACEJOIN");
        // Keeps the first error while the other links still run; a single error fails the whole
        // scope below.
        if (!r && error.empty()) error = r.error;
    }
    if (error.empty())
        scope.commit();
    else
        scope.fail(error);
    a.ret(Value(error.empty()));
}

}  // namespace

// Makes the next GETLINK or GETLINKCOMUN read ZXLINK again, which is needed after links are
// edited. It also forgets the visited tables, so it must not run in the middle of a cascade.
void clearLinkCaches(xbase::Vm& vm) {
    LinkState& state = linkState(vm);
    state.closures.clear();
    state.commonLinks.clear();
    state.visited.clear();
    state.checkerFields = Value::newArray(0);
}

Value linkClosure(xbase::Vm& vm, std::string_view table) { return closureOf(vm, table); }

// Hands out the stored value itself, so a caller can fill or replace it; clearLinkCaches puts a
// new empty array in its place.
Value& checkerFieldTable(xbase::Vm& vm) { return linkState(vm).checkerFields; }

void registerLinkFunctions(xbase::Registry& reg) {
    reg.add("GETLINK", [](Args& a) { a.ret(closureOf(a.vm(), a.text(1))); });
    reg.add("ISINTREF", [](Args& a) { a.ret(Value(hasLinks(a.vm(), a.text(1)))); });
    reg.add("INNERJOIN", [](Args& a) {
        // The kind goes in front of JOIN as given, so " LEFT " yields a left join; without a text
        // argument it is an inner join.
        a.ret(Value(innerJoin(a.vm(), a.text(1), a.text(2), a.isText(3) ? a.text(3) : " INNER ")));
    });
    reg.add("GETFIELDINTREF", &fnGetFieldIntRef);
    reg.add("GETFIELDCOMMON", &fnGetFieldCommon);
    reg.add("GETLINKCOMUN", [](Args& a) { a.ret(linkCommon(a.vm(), a.text(1), a.text(2))); });
    reg.add("UPDATECOMUN", &fnUpdateComun);
    reg.add("DELETEJOIN", &fnDeleteJoin);
    reg.add("UPDATEJOIN", &fnUpdateJoin);
    reg.add("REPLACEJOIN", &fnReplaceJoin);
    reg.add("CLEARINTREF", [](Args& a) {
        clearLinkCaches(a.vm());
        a.ret(Value());
    });
}

}  // namespace zx::table
