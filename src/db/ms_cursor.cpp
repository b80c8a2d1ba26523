// TMSCursor (an updatable view of a table's result), TMSACursor (the rows
// copied into a list), the classes made per table (MYGENCLASS), the writes
// of one row, and the small functions of the family.
#include <algorithm>
#include <memory>

#include "db/class_support.h"
#include "db/connection_boxes.h"
#include "db/ms_classes_internal.h"
#include "db/mysql_catalog.h"
#include "db/mysql_classes.h"
#include "db/mysql_connection.h"
#include "db/mysql_statement.h"
#include "db/mysql_values.h"
#include "db/program_handles.h"
#include "db/typed_value.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/date.h"
#include "xbase/number.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/transform.h"
#include "xbase/vm.h"

namespace zx::db {

using xbase::Args;
using xbase::Array;
using xbase::Object;
using xbase::Value;

// Gives a cursor over a table's result and writes single rows back as generated SQL. The base
// class copies structure, keys and counts from the table on Open and leaves moving and reading to
// messages such as Skip and FieldGet, which the list cursor answers from rows copied into Cursor.
// A write takes the new values from aBuffer and the old ones through FieldGet, builds a statement
// in writeRow and sends it through oCmd; the list cursor then changes its own rows to match. Rows,
// fields and list elements count from 1, and record number 0 means no row. New must run before
// Open, which needs the table it stores.
CursorSlots cursorSlots;

namespace {

// A reference and not a copy: the numbers are filled in at registration, after this line has been
// initialized.
const CursorSlots& C = cursorSlots;

// Anything that is not a list, or an index outside it, gives NIL, so calls can be nested as
// item(item(list, n), 2) without checks between them. The reference points into the list and holds
// only as long as that element stays in place.
const Value& item(const Value& list, std::int64_t n) {
    static const Value nil;
    return list.isArray() && list.array().inRange(n) ? list.array().at(static_cast<std::size_t>(n)) : nil;
}


}  // namespace

// ---- the row shape and the writes ------------------------------------------------------

RowShape rowShapeOf(Object& o, const RowSlots& s) {
    // The shape comes from axStruct, whose entries are {name, letter, length, decimals}. An entry
    // without a letter is treated as text ('C'), and key entries that are not numbers are left
    // out.
    RowShape shape;
    shape.table = std::string(trimBlanks(textOf(o.slot(s.cName))));
    for (const Value& e : listItems(o.slot(s.axStruct))) {
        RowColumn c;
        c.name = std::string(trimBlanks(textOf(item(e, 1))));
        const std::string letter = textOf(item(e, 2));
        c.letter = letter.empty() ? 'C' : letter.front();
        shape.columns.push_back(std::move(c));
    }
    shape.autoIncrement = static_cast<int>(handleOf(o.slot(s.nFieldAutoInc)));
    for (const Value& k : listItems(o.slot(s.aKey)))
        if (k.isNumber()) shape.keyColumns.push_back(static_cast<int>(k.int64()));
    return shape;
}

LiteralWriter literalWriterOf(xbase::Vm& vm, Object& o, const RowSlots& s) {
    LiteralWriter w;
    MysqlConnection* c = connectionOfObject(vm, o.slot(s.oConnect));
    // A null connection is passed on as it is, and zero dates then count as accepted.
    w.connection = c;
    w.zeroDatesRefused = c != nullptr && c->refusesZeroDates();
    return w;
}

// Ends in one of three ways: no statement could be built or no command exists (ran is false), the
// server refused it (ran is true, ok false), or it was taken and rows is filled. `self` must be an
// object with the slots named in `s`.
RowWrite writeRow(xbase::Vm& vm, const Value& self, const RowSlots& s, RowWriteKind kind,
                  const std::vector<Value>& buffer, const std::vector<Value>& row, std::int64_t limit) {
    Object& o = self.object();
    const RowShape shape = rowShapeOf(o, s);
    const LiteralWriter w = literalWriterOf(vm, o, s);
    std::optional<std::string> sql;
    switch (kind) {
        case RowWriteKind::Insert: sql = insertStatement(w, shape, buffer); break;
        case RowWriteKind::Update: sql = updateStatement(w, shape, buffer, row, limit); break;
        case RowWriteKind::Delete: sql = deleteStatement(w, shape, row, limit); break;
    }
    RowWrite out;
    MysqlConnection* c = connectionOfObject(vm, o.slot(s.oConnect));
    if (!sql) {
        // The refusal is recorded as an error of the connection, so callers that show the
        // connection's error can report it like one from the server.
        if (c != nullptr) c->refuse(kWrongNameError, "Nombre de tabla o columna incorrecto: " + shape.table);
        return out;
    }
    Value cmd = o.slot(s.oCmd);
    // The command is made on demand and kept, so a write still works after Free has emptied oCmd.
    if (!cmd.isObject()) o.slot(s.oCmd) = cmd = newCommand(vm, o.slot(s.oConnect));
    if (!cmd.isObject()) return out;
    // Traced before sending, so that a statement the server refuses also appears in the trace.
    traceStatement(vm, "Tabla", shape.table, *sql);
    out.ran = true;
    out.ok = vm.send(cmd, "ExecSQL", {Value(*sql)}).logical();
    if (out.ok) {
        // MySQL's affected count for UPDATE normally leaves out rows that already held the new
        // values. Saving an unchanged row would give 0 and look like a failure to the list cursor,
        // so the matched count is preferred when the connection has one.
        const auto matched = kind == RowWriteKind::Update && c != nullptr ? c->rowsMatched() : std::nullopt;
        // A negative count is raised to 0 before the cast, which would otherwise turn -1 into a
        // huge number.
        out.rows = matched ? *matched : static_cast<std::uint64_t>(std::max<std::int64_t>(0, vm.send(cmd, "AffectedRows").int64()));
    }
    return out;
}

Value rowConditionText(xbase::Vm& vm, Object& o, const RowSlots& s, const std::vector<Value>& row) {
    return Value(rowCondition(literalWriterOf(vm, o, s), rowShapeOf(o, s), row).value_or(std::string()));
}

void answerListItem(Args& a, int listSlot) { a.ret(item(a.object().slot(listSlot), a.integer(1, 0))); }

// An index outside the list stores nothing and does not extend the list, yet the value is still
// answered, as an assignment expression needs.
void assignListItem(Args& a, int listSlot) {
    Value& list = a.object().slot(listSlot);
    const std::int64_t n = a.integer(1, 0);
    if (list.isArray() && list.array().inRange(n)) list.array().at(static_cast<std::size_t>(n)) = a[2];
    a.ret(a[2]);
}

// ---- blanks -------------------------------------------------------------------------

Value blankText(const Value& e) {
    // A length of 10 gives ten blanks, a negative one gives "", and kMaxPadLength bounds the size
    // of the text made from a column's declared length.
    const std::int64_t length = std::clamp<std::int64_t>(item(e, 3).int64(), 0, kMaxPadLength);
    return Value(std::string(static_cast<std::size_t>(length), ' '));
}

// The decimals decide the kind of zero: a numeric column with 2 decimals gets a zero that carries
// 2 decimals, one with none gets an integer. An entry without a letter falls to the default and
// gives NIL.
Value blankValue(const Value& e) {
    const std::string letter = textOf(item(e, 2));
    switch (letter.empty() ? 'U' : letter.front()) {
        case 'C': return blankText(e);
        case 'M': return Value("");
        case 'N': return item(e, 4).int64() > 0 ? Value::numberDec(0.0, static_cast<int>(item(e, 4).int64())) : Value::integer(0);
        case 'D': return Value::emptyDate();
        case 'L': return Value(false);
        default: return Value();
    }
}

Value blankBuffer(const Value& structure, bool typed) {
    std::vector<Value> out;
    // The buffer gets one element per structure entry in the same order, so a column's number is
    // also its index in the buffer.
    for (const Value& e : listItems(structure)) out.push_back(typed ? blankValue(e) : blankText(e));
    return Value(Array::of(std::move(out)));
}

void answerBlankBuffer(Args& a, const RowSlots& s, bool typed) {
    // Typed values go with axStruct and axBuffer, plain blanks with aStruct and aBuffer. The slot
    // gets a new list; a list handed out earlier is not blanked in place.
    Value& buffer = a.object().slot(typed ? s.axBuffer : s.aBuffer);
    buffer = blankBuffer(a.object().slot(typed ? s.axStruct : s.aStruct), typed);
    a.ret(buffer);
}

// ---- classes made per table ------------------------------------------------------------

namespace {

// The classes MYGENCLASS made in this program, with the names they were
// asked for.
struct GeneratedClasses {
    // The size of this list also supplies the number in the name of a class asked for without one.
    std::vector<std::pair<std::string, xbase::Class*>> list;
};

GeneratedClasses& generated(xbase::Vm& vm) { return vm.extension<GeneratedClasses>(); }

}  // namespace

// Compares addresses, not names. A class derived from a generated one does not count as generated.
bool isGeneratedClass(xbase::Vm& vm, const xbase::Class& cls) {
    for (const auto& [name, c] : generated(vm).list)
        if (c == &cls) return true;
    return false;
}

void addColumnMessages(xbase::Vm& vm, const Value& object) {
    if (!object.isObject()) return;
    // The messages are added to the class, so all its objects share them; the columns come from
    // this one object's aStruct.
    xbase::Class& cls = object.object().cls();
    const Value structure = memberOf(vm, object, "aStruct");
    std::int64_t n = 0;
    for (const Value& e : listItems(structure)) {
        // Counted before any column is skipped, so the number stays the column's position: if
        // column 2 is left out, the third still uses 3.
        ++n;
        const std::string name = xbase::memberName(textOf(item(e, 1)));
        // Messages that all objects understand must not be replaced by a column that happens to
        // have the same name.
        if (name.empty() || xbase::isUniversalMessage(name)) continue;
        // A name the family answers already (a member, a method) keeps its meaning.
        const xbase::Method* existing = cls.find(vm.symbol(name));
        // A method owned by this very class is let through, so opening again with another
        // structure can give the name a new column number. One inherited from a parent is
        // protected.
        if (existing != nullptr && existing->owner != &cls) continue;
        // Reading and assigning are added as a pair: if the assignment name is already inherited,
        // neither is added.
        const xbase::Method* setter = cls.find(vm.symbol("_" + name));
        if (setter != nullptr && setter->owner != &cls) continue;
        // The lambda keeps the column number and no object. It works through a.self(), so one
        // method serves all objects of the class.
        cls.addMethod(name, [n](Args& a) { a.ret(a.vm().send(a.self(), "GetxBuffer", {Value::integer(n)})); });
        cls.addMethod("_" + name, [n](Args& a) {
            a.vm().send(a.self(), "SetxBuffer", {Value::integer(n), a[1]});
            a.ret(a[1]);
        });
    }
}

namespace {

// MYGENCLASS(name, prototype): an object of the class "TMY" + NAME (made
// once per name) whose parent is the prototype's class.
Value genClass(xbase::Vm& vm, const Value& name, const Value& prototype) {
    if (!prototype.isObject()) return Value();
    // The prototype supplies only its class; none of its values are copied to the new object.
    GeneratedClasses& g = generated(vm);
    const std::string given = name.isText() ? platform::cp1252Upper(trimBlanks(name.text())) : std::string();
    std::string className;
    if (given.empty()) {
        // The count is padded to seven digits: with no classes yet the name is "TMY0000000", with
        // twelve it is "TMY0000012".
        std::string count = std::to_string(g.list.size());
        className = "TMY" + std::string(count.size() < 7 ? 7 - count.size() : 0, '0') + count;
    } else {
        className = "TMY" + given;
    }
    // A name already in the list gives the class made the first time, even when the prototype now
    // belongs to another class.
    xbase::Class* cls = nullptr;
    for (const auto& [n, c] : g.list)
        if (n == className) cls = c;
    if (cls == nullptr) {
        cls = vm.registry().defineClass(className, &prototype.object().cls()).cls();
        g.list.emplace_back(className, cls);
    }
    // The object is only instantiated; New has not been sent to it, so the caller has to do that.
    return Value(cls->instantiate());
}

void fnMyGenClass(Args& a) { a.ret(genClass(a.vm(), a[1], a[2])); }

void fnMyGenDataField(Args& a) {
    // For an object whose class was not generated, the messages go to that class itself and so
    // reach its other objects too.
    addColumnMessages(a.vm(), a[1]);
    a.ret(a[1]);
}

void fnTMyACursor(Args& a) {
    xbase::Class* proto = a.vm().registry().findClass("TMSACURSOR");
    if (proto == nullptr) return;
    // An instance is made just to hand its class to genClass. When TMSACursor is not registered
    // the function has already returned without an answer.
    a.ret(genClass(a.vm(), a[1], Value(proto->instantiate())));
}

// ---- TMSCursor ------------------------------------------------------------------------

Value& slot(Args& a, int i) { return a.object().slot(i); }
std::int64_t intSlot(Args& a, int i) { return handleOf(slot(a, i)); }

// A negative count gives an empty list; cast directly it would ask for an enormous one.
Value sizedList(std::int64_t n) { return Value(Array::make(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)))); }

// Takes over what the table has at this moment, including the statement handle that Open and
// FillCursor use later. oConnect has to be stored before newCommand, which reads it from the slot.
void cursorNew(Args& a) {
    xbase::Vm& vm = a.vm();
    const Value table = a[1];
    slot(a, C.oTable) = table;
    slot(a, C.row.oConnect) = memberOf(vm, table, "oConnect");
    slot(a, C.row.hMySt) = memberOf(vm, table, "hMySt");
    slot(a, C.row.cName) = memberOf(vm, table, "cName");
    slot(a, C.cStatement) = memberOf(vm, table, "cStatement");
    slot(a, C.row.oCmd) = newCommand(vm, slot(a, C.row.oConnect));
    slot(a, C.lClientOpened) = Value(memberOf(vm, table, "lOpened").logical());
    slot(a, C.nRecNo) = Value::integer(0);
    slot(a, C.row.aBuffer) = Value(Array::make(0));
    slot(a, C.row.axBuffer) = Value(Array::make(0));
    a.ret(a.self());
}

// Opens the table if needed, copies its description, has the subclass fetch the rows, and sets the
// position. With a true first argument the table's result is released once everything has been
// copied.
void cursorOpen(Args& a) {
    xbase::Vm& vm = a.vm();
    const bool freeClient = a.logical(1, false);
    slot(a, C.lOpened) = Value(false);
    slot(a, C.lEof) = Value(false);
    slot(a, C.lBof) = Value(false);
    const Value table = slot(a, C.oTable);
    // A table that is already open is used as it stands, so its result is not fetched again.
    if (!memberOf(vm, table, "lOpened").logical())
        slot(a, C.lClientOpened) = Value(table.isObject() && vm.send(table, "Open").logical());
    else
        slot(a, C.lClientOpened) = Value(true);
    if (!slot(a, C.lClientOpened).logical()) {
        showConnectionError(vm, slot(a, C.row.oConnect));
        showErrorBox("No hay resultado disponible en el cliente", "Tarsel - ERROR");
        return a.ret(Value(false));
    }
    const std::int64_t fields = vm.send(table, "FCount").int64();
    slot(a, C.nFieldCount) = Value::integer(fields);
    slot(a, C.nRowCount) = Value::integer(vm.send(table, "RecCount").int64());
    slot(a, C.row.aBuffer) = sizedList(fields);
    slot(a, C.row.axBuffer) = sizedList(fields);
    const Value tableStruct = memberOf(vm, table, "aStruct");
    // The outer list is copied so that adding or replacing entries in the cursor's structure does
    // not change the table's. The key list below is treated the same way.
    slot(a, C.row.aStruct) = tableStruct.isArray() ? Value(Array::of(tableStruct.array().items())) : Value(Array::make(0));
    MysqlStatement* st = statementOf(vm, a.object(), C.row.hMySt);
    // The typed structure is read from the statement itself and stays empty when there is none.
    slot(a, C.row.axStruct) = st ? typedStructure(*st) : Value(Array::make(0));
    // Has to run while the table still holds its result, and before Cursor is tested below.
    vm.send(a.self(), "FillCursor");
    slot(a, C.row.nFieldAutoInc) = Value::integer(memberOf(vm, table, "nFieldAutoInc").int64());
    slot(a, C.row.lAutoInc) = Value(memberOf(vm, table, "lAutoInc").logical());
    const Value keys = memberOf(vm, table, "aKey");
    slot(a, C.row.aKey) = keys.isArray() ? Value(Array::of(keys.array().items())) : Value(Array::make(0));
    slot(a, C.row.lKey) = Value(memberOf(vm, table, "lKey").logical());
    const Value cursor = slot(a, C.Cursor);
    // Open succeeds only when FillCursor has left a list with rows in it; an empty result answers
    // false.
    slot(a, C.lOpened) = Value(cursor.isArray() && !cursor.array().empty());
    slot(a, C.nRecNo) = Value::integer(intSlot(a, C.nRowCount) > 0 ? 1 : 0);
    // Limited to generated classes: on TMSACursor itself one table's column names would become
    // messages of all such cursors.
    if (isGeneratedClass(vm, a.object().cls())) addColumnMessages(vm, a.self());
    if (freeClient) {
        // Comes last, because the counts, structure and rows above are taken from the result that
        // this releases.
        vm.send(table, "FreeResult");
        slot(a, C.lClientOpened) = Value(false);
    }
    a.ret(slot(a, C.lOpened));
}

// Lets go of the table but leaves Cursor alone, so a list cursor can still move through and read
// its copied rows.
void cursorFreeClient(Args& a) {
    const Value table = slot(a, C.oTable);
    if (table.isObject()) a.vm().send(table, "Free");
    slot(a, C.oTable) = Value();
    slot(a, C.lClientOpened) = Value(false);
    a.ret(a.self());
}

void cursorAffectedRows(Args& a) {
    const Value cmd = slot(a, C.row.oCmd);
    a.ret(cmd.isObject() ? a.vm().send(cmd, "AffectedRows") : Value::integer(0));
}

void cursorFree(Args& a) {
    const Value cmd = slot(a, C.row.oCmd);
    if (cmd.isObject()) a.vm().send(cmd, "Free");
    // Emptying the slot lets writeRow see that it must make a new command if the object is used
    // again.
    slot(a, C.row.oCmd) = Value();
    a.ret(destroyVar());
}

// Answers a member kept in a slot.
auto cursorMember(int CursorSlots::* member) {
    // Keeps which member to read, not its slot number. The number is looked up at each call, so
    // the method can be defined before registration has set it.
    return [member](Args& a) { a.ret(a.object().slot(cursorSlots.*member)); };
}

// Element `N` of the n-th entry of aStruct.
template <int N>
void cursorStructItem(Args& a) {
    // N picks the part of the entry: 1 name, 2 type, 3 length, 4 decimals. An unknown column gives
    // NIL because both lookups go through item.
    a.ret(item(item(slot(a, C.row.aStruct), a.integer(1, 0)), N));
}

const Value& typedEntry(Args& a, std::int64_t n) { return item(slot(a, C.row.axStruct), n); }

void cursorIsFieldNumeric(Args& a) { a.ret(Value(textOf(item(typedEntry(a, a.integer(1, 0)), 2)) == "N")); }

// The typed value of a column text by the column's typed entry.
Value typedOf(const Value& entry, const Value& text) {
    const std::string letter = textOf(item(entry, 2));
    const ColumnConversion c =
        conversionFor(letter.empty() ? 'U' : letter.front(), item(entry, 3).int64(), item(entry, 4).int64());
    // A value that is not text, such as NIL for a missing column, is passed as a null pointer with
    // length 0, so the conversion can tell that there is no data.
    if (!text.isText()) return typedValue(c, nullptr, 0);
    return typedValue(c, text.text().data(), text.text().size());
}

void cursorXFieldGet(Args& a) {
    const std::int64_t n = a.integer(1, 0);
    // The text comes through the FieldGet message, so the subclass decides where the row is kept
    // and this method only converts it.
    a.ret(typedOf(typedEntry(a, n), a.vm().send(a.self(), "FieldGet", {Value::integer(n)})));
}

// Whatever the message answers is dropped and the cursor itself returned, so that moves can be
// chained.
void forward(Args& a, std::string_view message, std::initializer_list<Value> args) {
    a.vm().send(a.self(), message, args);
    a.ret(a.self());
}

void cursorFirst(Args& a) { forward(a, "GoTop", {}); }
void cursorLast(Args& a) { forward(a, "GoBottom", {}); }
void cursorPrior(Args& a) { forward(a, "Skip", {Value::integer(-1)}); }
void cursorNext(Args& a) { forward(a, "Skip", {Value::integer(1)}); }
void cursorMoveBy(Args& a) { forward(a, "Skip", {a[1]}); }

// The current row's values through FieldGet.
std::vector<Value> currentRow(Args& a) {
    std::vector<Value> row;
    const std::int64_t n = intSlot(a, C.nFieldCount);
    // The lower bound of 0 matters, since a negative count cast to an unsigned size would make
    // reserve fail.
    row.reserve(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    for (std::int64_t i = 1; i <= n; ++i) row.push_back(a.vm().send(a.self(), "FieldGet", {Value::integer(i)}));
    return row;
}

// Any value but a positive number means one row: 5 stays 5, while 0, -2 and NIL become 1.
std::int64_t updateLimit(const Value& v) { return v.isNumber() && v.int64() > 0 ? v.int64() : 1; }

void cursorInsert(Args& a) {
    // Writes take their values from aBuffer; axBuffer plays no part. An insert has no old row and
    // no limit, hence the empty list and 0.
    const RowWrite w = writeRow(a.vm(), a.self(), C.row, RowWriteKind::Insert, listItems(slot(a, C.row.aBuffer)), {}, 0);
    a.ret(Value(w.ok));
}
void cursorUpdate(Args& a) {
    // The buffer gives the new values and the current row the condition that finds the old ones on
    // the server.
    const RowWrite w = writeRow(a.vm(), a.self(), C.row, RowWriteKind::Update, listItems(slot(a, C.row.aBuffer)),
                                currentRow(a), updateLimit(a[1]));
    a.ret(Value(w.ok));
}
void cursorDelete(Args& a) {
    // Only an explicit .F. lifts the limit, and then all rows matching the condition are deleted.
    // A missing argument or one of another type keeps it at one row.
    const bool limitOne = !a.isLogical(1) || a.logical(1);
    const RowWrite w = writeRow(a.vm(), a.self(), C.row, RowWriteKind::Delete, {}, currentRow(a), limitOne ? 1 : 0);
    a.ret(Value(w.ok));
}

void cursorGenWhere(Args& a) { a.ret(rowConditionText(a.vm(), a.object(), C.row, currentRow(a))); }

void cursorLoad(Args& a) {
    // The buffer is a new list built from the row, so editing it leaves the values that Update
    // needs for its condition unchanged.
    slot(a, C.row.aBuffer) = Value(Array::of(currentRow(a)));
    a.ret(slot(a, C.row.aBuffer));
}

void cursorXLoad(Args& a) {
    std::vector<Value> row = currentRow(a);
    // The vector counts from 0 and the structure entries from 1, so element i is converted by
    // entry i + 1.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = typedOf(typedEntry(a, static_cast<std::int64_t>(i + 1)), row[i]);
    slot(a, C.row.axBuffer) = Value(Array::of(std::move(row)));
    a.ret(slot(a, C.row.axBuffer));
}

// ---- TMSACursor --------------------------------------------------------------------------

xbase::Class* cursorClass = nullptr;

// Starts the method search at TMSCursor. An ordinary send would find the list cursor's own method
// again and recurse without end. The arguments are copied because sendFrom takes a span that can
// be written to.
void callParent(Args& a, std::string_view message) {
    std::vector<Value> args(a.raw().begin(), a.raw().end());
    a.ret(a.vm().sendFrom(a.self(), cursorClass, *a.vm().symbol(message), std::span<Value>(args)));
}

void aCursorNew(Args& a) {
    // The parent runs first, as it sets up the slots. Its answer is then replaced by this object.
    callParent(a, "New");
    slot(a, C.Cursor) = Value(Array::make(0));
    slot(a, C.cCursorBased) = Value("ARRAY");
    a.ret(a.self());
}

void aCursorFree(Args& a) {
    slot(a, C.Cursor) = Value();
    callParent(a, "Free");
}

void aCursorFillCursor(Args& a) {
    MysqlStatement* st = statementOf(a.vm(), a.object(), C.row.hMySt);
    // Copies all rows out of the statement, which is why the list cursor can go on after the
    // table's result is released.
    slot(a, C.Cursor) = st ? rowsFromFirst(*st, st->rowCount()) : Value(Array::make(0));
    a.ret(slot(a, C.Cursor));
}

void setPosition(Args& a, std::int64_t row, bool bof, bool eof) {
    slot(a, C.nRecNo) = Value::integer(row);
    slot(a, C.lBof) = Value(bof);
    slot(a, C.lEof) = Value(eof);
}

// With 3 rows, GoTo 5 stops on row 3 with lEof set, and GoTo 2 goes there with both flags clear. A
// number below 1 clears the flags and leaves the position alone. On an empty list GoTop gives row
// 0 with lEof set.
void aCursorGoTo(Args& a, std::int64_t n) {
    const std::int64_t count = intSlot(a, C.nRowCount);
    slot(a, C.lBof) = Value(false);
    slot(a, C.lEof) = Value(false);
    if (n < 1) return;
    if (n > count) setPosition(a, count, false, true);
    else setPosition(a, n, false, false);
}

void aCursorGoToMsg(Args& a) {
    aCursorGoTo(a, a.integer(1, 0));
    a.ret(a.self());
}
void aCursorGoTop(Args& a) {
    aCursorGoTo(a, 1);
    a.ret(a.self());
}
void aCursorGoBottom(Args& a) {
    aCursorGoTo(a, intSlot(a, C.nRowCount));
    a.ret(a.self());
}

// Moves by the argument, or by 1 without one, and stops at the ends. With 3 rows, Skip from row 3
// stays on 3 and sets lEof, and Skip -1 from row 1 stays on 1 and sets lBof. An empty list gives
// row 0 in both directions.
void aCursorSkip(Args& a) {
    const std::int64_t count = intSlot(a, C.nRowCount);
    const std::int64_t target = intSlot(a, C.nRecNo) + a.integer(1, 1);
    if (target > count) setPosition(a, count, false, true);
    else if (target < 1) setPosition(a, std::min<std::int64_t>(1, count), true, false);
    else setPosition(a, target, false, false);
    a.ret(a.self());
}

void aCursorSkipper(Args& a) {
    const std::int64_t count = intSlot(a, C.nRowCount);
    const std::int64_t at = intSlot(a, C.nRecNo);
    // The move is cut to what is possible and answered, as a browse's skip block requires: on row
    // 2 of 5, 10 moves 3 and -4 moves -1. The min and max with 0 keep the lower bound from
    // exceeding the upper one, which std::clamp requires, even at row 0. lEof and lBof are left as
    // they were.
    const std::int64_t move = std::clamp<std::int64_t>(a.integer(1, 1), std::min<std::int64_t>(1 - at, 0),
                                                       std::max<std::int64_t>(count - at, 0));
    slot(a, C.nRecNo) = Value::integer(at + move);
    a.ret(Value::integer(move));
}

// Null when there is no list, no current row (position 0) or an entry that is not a list. The
// pointer goes into Cursor and must not be used after rows have been added or removed.
Value* currentListRow(Args& a) {
    Value& cursor = slot(a, C.Cursor);
    const std::int64_t at = intSlot(a, C.nRecNo);
    if (!cursor.isArray() || !cursor.array().inRange(at)) return nullptr;
    Value& row = cursor.array().at(static_cast<std::size_t>(at));
    return row.isArray() ? &row : nullptr;
}

void aCursorFieldGet(Args& a) {
    // Without a current row nothing is answered; a column number outside the row gives NIL.
    if (const Value* row = currentListRow(a)) a.ret(item(*row, a.integer(1, 0)));
}

// The box of a failed list write, after the server's error when there is one.
void failedWrite(Args& a, std::string_view text, bool onlyWhenAuto) {
    // Insert and Delete show their text only while automatic errors are on, Update in any case.
    // Callers return through here, so the method's answer is false.
    const Value conn = slot(a, C.row.oConnect);
    showConnectionError(a.vm(), conn);
    sayBox(a.vm(), conn, text, onlyWhenAuto);
    a.ret(Value(false));
}

std::vector<Value> storedRow(const std::vector<Value>& buffer, std::size_t fields) {
    // The row gets exactly `fields` elements: with 3 fields and a buffer of 2, the third stays
    // NIL, and surplus buffer elements are dropped.
    std::vector<Value> row(fields);
    for (std::size_t i = 0; i < fields && i < buffer.size(); ++i) row[i] = storedText(buffer[i]);
    return row;
}

void aCursorInsert(Args& a) {
    const std::vector<Value> buffer = listItems(slot(a, C.row.aBuffer));
    const RowWrite w = writeRow(a.vm(), a.self(), C.row, RowWriteKind::Insert, buffer, {}, 0);
    // The list is touched only after the server has taken the row, so a failed insert leaves rows,
    // count and position as they were.
    if (!w.ok || w.rows == 0) return failedWrite(a, "No se pudo insertar el registro", true);
    std::vector<Value> row = storedRow(buffer, static_cast<std::size_t>(intSlot(a, C.nFieldCount)));
    const std::int64_t autoInc = intSlot(a, C.row.nFieldAutoInc);
    // The column number counts from 1, so column 1 is row[0]. The server's last insert id replaces
    // what the buffer held there; otherwise a later Update or Delete could look for a value the
    // server does not have.
    if (autoInc > 0 && static_cast<std::size_t>(autoInc) <= row.size()) {
        if (MysqlConnection* c = connectionOfObject(a.vm(), slot(a, C.row.oConnect)))
            row[static_cast<std::size_t>(autoInc - 1)] = Value(std::to_string(c->insertId()));
    }
    Value& cursor = slot(a, C.Cursor);
    // Free empties Cursor, so a list may have to be made before the row can be added.
    if (!cursor.isArray()) cursor = Value(Array::make(0));
    cursor.array().push(Value(Array::of(std::move(row))));
    slot(a, C.nRowCount) = Value::integer(static_cast<std::int64_t>(cursor.array().size()));
    // The new row is at the end of the list and becomes the current one.
    setPosition(a, intSlot(a, C.nRowCount), false, false);
    a.ret(Value(true));
}

void aCursorUpdate(Args& a) {
    const std::vector<Value> buffer = listItems(slot(a, C.row.aBuffer));
    const RowWrite w =
        writeRow(a.vm(), a.self(), C.row, RowWriteKind::Update, buffer, currentRow(a), updateLimit(a[1]));
    // Looked up after the write, as the pointer should not be held across the messages that the
    // write sends.
    Value* row = currentListRow(a);
    if (!w.ok || w.rows == 0 || row == nullptr) return failedWrite(a, "No se pudo actualizar el registro", false);
    *row = Value(Array::of(storedRow(buffer, static_cast<std::size_t>(intSlot(a, C.nFieldCount)))));
    a.ret(Value(true));
}

void aCursorDelete(Args& a) {
    // The limit is fixed at one row, since exactly one list row is removed afterwards; the
    // argument of the base method is not read here.
    const RowWrite w = writeRow(a.vm(), a.self(), C.row, RowWriteKind::Delete, {}, currentRow(a), 1);
    Value& cursor = slot(a, C.Cursor);
    const std::int64_t at = intSlot(a, C.nRecNo);
    if (!w.ok || w.rows == 0 || !cursor.isArray() || !cursor.array().inRange(at))
        return failedWrite(a, "No se pudo borrar el registro", true);
    auto& rows = cursor.array().items();
    // Positions count from 1 and the vector from 0. The erase comes after the checks above, so
    // `at` is known to lie inside the list.
    rows.erase(rows.begin() + (at - 1));
    const auto count = static_cast<std::int64_t>(rows.size());
    slot(a, C.nRowCount) = Value::integer(count);
    // The position stays, which makes the following row current. Deleting row 5 of 5 moves to 4,
    // and deleting the sole row gives 0 with lEof set.
    setPosition(a, std::min(at, count), false, count == 0);
    a.ret(Value(true));
}

// ---- supporting functions ---------------------------------------------------------------

void fnGenWhere(Args& a) {
    // An argument that is not an object leaves the function without an answer.
    if (a.isObject(1)) a.ret(a.vm().send(a[1], "GenWhere"));
}

// Splits the eight-character date text: "20240131" becomes "2024-01-31". The full length is
// needed, as substr throws when it starts past the end.
std::string sqlDateText(std::int32_t julian) {
    const std::string d = xbase::dateToDtos(julian);
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

// A value that is not a date is turned into text as day number 0.
void fnAsMyDate(Args& a) { a.ret(Value(sqlDateText(a.isDate(1) ? a[1].julian() : 0))); }
void fnAsDate(Args& a) { a.ret(Value::date(julianFromSqlDate(a.text(1)))); }
void fnAsNumeric(Args& a) { a.ret(xbase::valNumber(a.text(1))); }
void fnAsString(Args& a) { a.ret(a[1]); }
void fnStrNum(Args& a) { a.ret(Value(a.isNumber(1) ? xbase::numberText(a[1]) : std::string())); }

template <const char* Message>
void fnBlankOf(Args& a) {
    // The object is answered after blanking, not the buffer, so the call can stand inside a larger
    // expression.
    if (a.isObject(1)) a.vm().send(a[1], Message);
    a.ret(a[1]);
}
// Named arrays are needed here because C++ does not accept a string literal as a template
// argument.
constexpr char kBlank[] = "Blank";
constexpr char kXBlank[] = "xBlank";

void fnMuestra(Args& a) {
    const std::string title = a.isText(2) && !a.text(2).empty() ? std::string(a.text(2)) : std::string("Atencion");
    const std::vector<Value> items = listItems(a[1]);
    // A value that is not a list also ends here, because listItems gives no items for it.
    if (items.empty()) {
        showInfoBox("Array vacio", title);
        return a.ret(Value(true));
    }
    std::string text;
    for (const Value& v : items) {
        // The line break depends on text already gathered, so empty items at the start add no
        // blank lines.
        if (!text.empty()) text += "\r\n";
        if (v.isNil()) text += "NULO";
        else if (v.isText()) text += v.text();
        else if (v.isLogical()) text += v.logical() ? ".T." : ".F.";
        else if (v.isNumber()) text += xbase::numberText(v);
        else if (v.isDate()) text += xbase::transformText(a.vm(), v, "");
        else text += std::string(1, v.typeLetter());
    }
    showInfoBox(text, title);
    a.ret(Value(true));
}

// MYSETBROWSE(browse, query or cursor): the browse moves through the result.
void fnMySetBrowse(Args& a) {
    if (!a.isObject(1) || !a.isObject(2)) return a.ret(Value(false));
    xbase::Vm& vm = a.vm();
    const Value browse = a[1];
    const Value data = a[2];
    // The class name must match exactly apart from case; a browse of a derived class ends in the
    // error box below.
    const std::string cls = platform::cp1252Upper(browse.object().cls().name());
    auto block = [](std::function<Value(xbase::Vm&, std::span<const Value>)> body) {
        return Value(xbase::Block::native(std::move(body)));
    };
    // The blocks capture the data object by value, so they keep it alive for as long as the browse
    // holds them. Read follows the move so that the object loads the row it now stands on.
    const Value goTop = block([data](xbase::Vm& v, std::span<const Value>) {
        v.send(data, "GoTop");
        v.send(data, "Read");
        return Value();
    });
    const Value goBottom = block([data](xbase::Vm& v, std::span<const Value>) {
        v.send(data, "GoBottom");
        v.send(data, "Read");
        return Value();
    });
    const Value skip = block([data](xbase::Vm& v, std::span<const Value> args) {
        // Answers the number of rows really moved, which the browse uses to find the ends; without
        // an argument it asks for one row.
        return v.send(data, "Skipper", {args.empty() ? Value::integer(1) : args[0]});
    });
    const Value count = block([data](xbase::Vm& v, std::span<const Value>) { return v.send(data, "RecCount"); });
    auto set = [&](std::string_view member, const Value& v) { xbase::assignMember(vm, browse, member, v); };
    if (cls == "TBROWSE") {
        set("goTopBlock", goTop);
        set("goBottomBlock", goBottom);
        set("skipBlock", skip);
    } else if (cls == "TWBROWSE" || cls == "TCBROWSE" || cls == "TSBROWSE" || cls == "TGRID" || cls == "TXBROWSE") {
        set("bGoTop", goTop);
        set("bGoBottom", goBottom);
        set("bSkip", skip);
        if (cls == "TXBROWSE") {
            set("bBof", block([data](xbase::Vm& v, std::span<const Value>) { return v.send(data, "BOF"); }));
            set("bEof", block([data](xbase::Vm& v, std::span<const Value>) { return v.send(data, "EOF"); }));
            // One block serves both ways: without an argument it answers the current row number,
            // and with one it goes to that row and answers the argument. This lets it act as both
            // key number and bookmark.
            const Value keyNo = block([data](xbase::Vm& v, std::span<const Value> args) {
                if (args.empty() || args[0].isNil()) return v.send(data, "RecNo");
                v.send(data, "GoTo", {args[0]});
                return args[0];
            });
            set("bKeyNo", keyNo);
            set("bBookMark", keyNo);
            set("bKeyCount", count);
        } else {
            set("bLogicLen", count);
        }
    } else {
        // The answer is true even here, so callers cannot tell from it that the browse was left
        // unconnected.
        showErrorBox("Browse no implementado en SetBrowse", defaultBoxCaption());
        return a.ret(Value(true));
    }
    // Sent quietly because not all browses have a scroll bar or these messages. The range is taken
    // now and does not follow later changes in the row count.
    const Value scroll = xbase::sendQuietly(vm, browse, "oVScroll");
    if (scroll.isObject())
        xbase::sendQuietly(vm, scroll, "SetRange", std::vector<Value>{Value::integer(1), vm.send(data, "RecCount")});
    xbase::sendQuietly(vm, browse, "Refresh");
    a.ret(Value(true));
}

}  // namespace

void registerMsCursors(xbase::Registry& reg) {
    xbase::ClassBuilder cur = reg.defineClass("TMSCursor", "TMSCOMMAND");
    cur.data("hResult", Value::integer(0), &cursorSlots.hResult)
        .data("hMySt", Value::integer(0), &cursorSlots.row.hMySt)
        .data("nRecNo", Value::integer(0), &cursorSlots.nRecNo)
        .data("nFieldCount", Value::integer(0), &cursorSlots.nFieldCount)
        .data("nRowCount", Value::integer(0), &cursorSlots.nRowCount)
        .data("nFieldAutoInc", Value::integer(0), &cursorSlots.row.nFieldAutoInc)
        .data("lClientOpened", Value(false), &cursorSlots.lClientOpened)
        .data("lOpened", Value(false), &cursorSlots.lOpened)
        .data("lDinamic", Value(false), &cursorSlots.lDinamic)
        .data("lEof", Value(false), &cursorSlots.lEof)
        .data("lBof", Value(false), &cursorSlots.lBof)
        .data("lAutoInc", Value(false), &cursorSlots.row.lAutoInc)
        .data("lKey", Value(false), &cursorSlots.row.lKey)
        .data("aStruct", Value(Array::make(0)), &cursorSlots.row.aStruct)
        .data("axStruct", Value(Array::make(0)), &cursorSlots.row.axStruct)
        .data("aBuffer", Value(Array::make(0)), &cursorSlots.row.aBuffer)
        .data("axBuffer", Value(Array::make(0)), &cursorSlots.row.axBuffer)
        .data("aKey", Value(Array::make(0)), &cursorSlots.row.aKey)
        .data("cName", Value(""), &cursorSlots.row.cName)
        .data("cStatement", Value(""), &cursorSlots.cStatement)
        .data("cCursorBased", Value(""), &cursorSlots.cCursorBased)
        .data("oConnect", Value(), &cursorSlots.row.oConnect)
        .data("Cursor", Value(), &cursorSlots.Cursor)
        .data("oTable", Value(), &cursorSlots.oTable)
        .data("oCmd", Value(), &cursorSlots.row.oCmd)
        .method("New", &cursorNew)
        .method("Open", &cursorOpen)
        .method("FreeClient", &cursorFreeClient)
        .method("AffectedRows", &cursorAffectedRows)
        .method("Free", &cursorFree)
        .method("Close", &cursorFree)
        .method("Destroy", &cursorFree)
        .method("EOF", cursorMember(&CursorSlots::lEof))
        .method("BOF", cursorMember(&CursorSlots::lBof))
        .method("RecNo", cursorMember(&CursorSlots::nRecNo))
        .method("FieldName", &cursorStructItem<1>)
        .method("FieldType", &cursorStructItem<2>)
        .method("FieldLen", &cursorStructItem<3>)
        .method("FieldDec", &cursorStructItem<4>)
        .method("IsFieldNumeric", &cursorIsFieldNumeric)
        .method("RecCount", cursorMember(&CursorSlots::nRowCount))
        .method("LastRec", cursorMember(&CursorSlots::nRowCount))
        .method("FieldCount", cursorMember(&CursorSlots::nFieldCount))
        .method("FCount", cursorMember(&CursorSlots::nFieldCount))
        .method("First", &cursorFirst)
        .method("Last", &cursorLast)
        .method("MoveBy", &cursorMoveBy)
        .method("Prior", &cursorPrior)
        .method("Next", &cursorNext)
        .method("Column", [](Args& a) { a.ret(a.vm().send(a.self(), "FieldGet", {a[1]})); })
        .method("xFieldGet", &cursorXFieldGet)
        .method("xColumn", &cursorXFieldGet)
        .method("Insert", &cursorInsert)
        .method("Append", &cursorInsert)
        .method("Update", &cursorUpdate)
        .method("Delete", &cursorDelete)
        .method("GenWhere", &cursorGenWhere)
        .method("Blank", [](Args& a) { answerBlankBuffer(a, cursorSlots.row, false); })
        .method("xBlank", [](Args& a) { answerBlankBuffer(a, cursorSlots.row, true); })
        .method("Load", &cursorLoad)
        .method("xLoad", &cursorXLoad)
        .method("GetxBuffer", [](Args& a) { answerListItem(a, cursorSlots.row.axBuffer); })
        .method("SetxBuffer", [](Args& a) { assignListItem(a, cursorSlots.row.axBuffer); })
        .virtualMethod("FillCursor")
        .virtualMethod("GoTo")
        .virtualMethod("GoTop")
        .virtualMethod("GoBottom")
        .virtualMethod("Skip")
        .virtualMethod("Skipper")
        .virtualMethod("FieldGet")
        .virtualMethod("Read");
    // callParent starts its search from this class, so it has to be set before any list cursor is
    // used.
    cursorClass = cur.cls();

    // Overrides the moving, reading and filling messages that the base class leaves open, and the
    // three writes so that the copied list follows the server.
    reg.defineClass("TMSACursor", "TMSCURSOR")
        .method("New", &aCursorNew)
        .method("Free", &aCursorFree)
        .method("FillCursor", &aCursorFillCursor)
        .method("GoTo", &aCursorGoToMsg)
        .method("GoTop", &aCursorGoTop)
        .method("GoBottom", &aCursorGoBottom)
        .method("Skip", &aCursorSkip)
        .method("Skipper", &aCursorSkipper)
        .method("FieldGet", &aCursorFieldGet)
        .method("Insert", &aCursorInsert)
        .method("Update", &aCursorUpdate)
        .method("Delete", &aCursorDelete);

    // From here on the functions are registered under the names programs call. GETBLANK and
    // XGETBLANK share one template and differ in the message sent.
    reg.add("MYGENCLASS", &fnMyGenClass);
    reg.add("MYGENDATAFIELD", &fnMyGenDataField);
    reg.add("TMYACURSOR", &fnTMyACursor);
    reg.add("GENWHERE", &fnGenWhere);
    reg.add("MYSETBROWSE", &fnMySetBrowse);
    reg.add("ASMYDATE", &fnAsMyDate);
    reg.add("ASDATE", &fnAsDate);
    reg.add("ASNUMERIC", &fnAsNumeric);
    reg.add("ASSTRING", &fnAsString);
    reg.add("STRNUM", &fnStrNum);
    reg.add("GETBLANK", &fnBlankOf<kBlank>);
    reg.add("XGETBLANK", &fnBlankOf<kXBlank>);
    reg.add("MUESTRA", &fnMuestra);
}

}  // namespace zx::db
