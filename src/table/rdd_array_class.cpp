// tRddArray as scripts see it: the array table's engine in a hidden slot,
// its rows, fields, pointer and end flag mirrored in the data members after
// every operation, one member per field answered by the unknown-message
// handler.
#include <unordered_map>

#include "table/rdd_array.h"
#include "table/rdd_array_browse.h"
#include "table/table_classes.h"
#include "table/table_state.h"

#include "kit/prompter.h"
#include "kit/window.h"
#include "kit/window_registry.h"
#include "kit/zx_settings.h"
#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "xbase/vm.h"

namespace zx::table {

using namespace zx::platform::literals;
using xbase::Args;
using xbase::Array;
using xbase::Value;

namespace {

// Owns the engine of one script object together with the members made by assignment. It hangs in
// the object's hArray slot as a counted handle, so both go when that object lets it go.
class ArrayHandle : public xbase::Handle {
public:
    std::string_view typeName() const noexcept override { return "RDDARRAY"; }
    RddArray table;
    std::unordered_map<std::string, Value> extra;  // members hung on the object, upper case
};

// Slot numbers of the data members, one set for the whole class. They stay -1 until
// registerRddArray has defined the class, so no function here may touch an object before that.
struct Slots {
    int hArray = -1, aData = -1, aFields = -1, nRecno = -1, lEof = -1, lSend = -1, cTitle = -1, lMdi = -1, bRun = -1;
};
Slots R;

// Makes the engine at first use, so a method also works on an object whose New has not run. The
// cast is unchecked: nothing but an ArrayHandle may ever be put in the hArray slot.
ArrayHandle& handleOf(xbase::Object& o) {
    if (!o.slot(R.hArray).isPointer()) o.slot(R.hArray) = Value(xbase::Rc<xbase::Handle>(new ArrayHandle()));
    return static_cast<ArrayHandle&>(o.slot(R.hArray).handle());
}
RddArray& tableOf(Args& a) { return handleOf(a.object()).table; }

// The data members follow the engine.
void mirror(xbase::Object& o) {
    RddArray& t = handleOf(o).table;
    o.slot(R.aData) = t.data();
    // The names go into a new array each time, so what a script changes in aFields does not reach
    // the engine and is replaced by the next operation.
    Value names = Value::newArray(0);
    for (const std::string& f : t.fields()) names.array().push(Value(f));
    o.slot(R.aFields) = names;
    o.slot(R.nRecno) = Value::integer(t.recno());
    o.slot(R.lEof) = Value(t.eof());
}

// Runs an operation on the engine and answers what it gives.
template <class F>
void op(Args& a, F&& f) {
    // A script may have replaced aData: the engine takes it back.
    xbase::Object& o = a.object();
    RddArray& t = tableOf(a);
    // The arrays are compared by address, not by content: rows changed in place are the engine's
    // own already, and only another array put into aData is assigned, under the field names in
    // force.
    if (o.slot(R.aData).isArray() && &o.slot(R.aData).array() != &t.data().array()) {
        std::vector<std::string> fields = t.fields();
        t.assign(std::move(fields), o.slot(R.aData));
    }
    // The result is held back until the members are mirrored, so the script never sees the answer
    // beside an old nRecno or lEof.
    Value out = f(t);
    mirror(o);
    a.ret(out);
}

Value arrayOf(const std::vector<Value>& v) { return Value(Array::of(v)); }

// New (rows, title, MDI flag, run block). Arguments of another type fall back to the defaults.
// When nobody has set lViewArrayMdi it becomes false here, whereas wBrowse would make it true, so
// whichever runs first settles the default.
void newTable(Args& a) {
    xbase::Vm& vm = a.vm();
    kit::ZxSettings zx(vm);
    if (zx.get("lViewArrayMdi").isNil()) zx.set("lViewArrayMdi", Value(false));
    xbase::Object& o = a.object();
    o.slot(R.cTitle) = a.isText(2) ? a[2] : Value("TRDDARRAY");
    o.slot(R.lMdi) = a.isLogical(3) ? a[3] : zx.get("lViewArrayMdi");
    o.slot(R.bRun) = a[4];
    handleOf(o);
    if (a.isArray(1)) handleOf(o).table.setArray(a[1]);
    mirror(o);
    a.ret(a.self());
}

// LocateFor / DeleteFor: the block receives the table.
void locateFor(Args& a) {
    // On a match the pointer stays on the found row and the answer is true. An empty table answers
    // false with its pointer unmoved.
    xbase::Vm& vm = a.vm();
    op(a, [&](RddArray& t) {
        if (t.recCount() == 0) return Value(false);
        for (std::int64_t r = 1; r <= t.recCount(); ++r) {
            t.goTo(r);
            // The block reads the table through its data members, so they must show row r before
            // it runs; op mirrors only once, at the end.
            mirror(a.object());
            if (vm.eval(a[1], {a.self()}).logical()) return Value(true);
        }
        // Rows count from 1, so 0 is no row: a failed search does not stay on the last row tested.
        t.goTo(0);
        return Value(false);
    });
}

// Answers true for a table that had rows, even when the block matched none, and false for an empty
// one.
void deleteFor(Args& a) {
    xbase::Vm& vm = a.vm();
    op(a, [&](RddArray& t) {
        if (t.recCount() == 0) return Value(false);
        t.goTop();
        while (!t.eof()) {
            mirror(a.object());
            // After a deletion there is no skip, because the next row has taken the freed number:
            // with row 2 of 4 deleted, the old row 3 is now row 2 and is tested next. The loop
            // relies on deleteRow raising the end flag when the last row goes.
            if (vm.eval(a[1], {a.self()}).logical())
                t.deleteRow(t.recno());
            else
                t.skip(1);
        }
        return Value(true);
    });
}

// FromCursor (Ttable or SELECT text): the cursor's fields and rows.
void fromCursor(Args& a) {
    xbase::Vm& vm = a.vm();
    Value cursor = a[1];
    const bool opened = a.isText(1);
    if (opened) {
        // Only a plain logical false refuses the text; the call then answers NIL and the table
        // keeps its rows.
        const Value ok = vm.call("CHKSQL", {a[1]});
        if (ok.isLogical() && !ok.logical()) {
            kit::prompter().alert(std::string(a.text(1)) + std::string(kCrLf) + std::string("Inválido"_w), "FromCursor:tRddArray");
            return a.ret(Value());
        }
        cursor = vm.call("OPENTABLE", {a[1], Value(true)});
    }
    op(a, [&](RddArray& t) {
        std::vector<std::string> fields;
        Value rows = Value::newArray(0);
        // A cursor without rows, or a value that is no cursor, hands the engine an empty field
        // list and no rows, so the former contents do not survive.
        if (CursorHandle* h = cursorHandleOf(cursor); h != nullptr && h->cursor.recCount() > 0) {
            for (const FieldInfo& f : h->cursor.rows().fields()) fields.push_back(f.name);
            rows = rowsArray(h->cursor.rows());
        }
        t.assign(std::move(fields), rows);
        return cursor;
    });
    // Only a cursor opened here is ended, and only after op has taken its rows; one passed in by
    // the caller stays open.
    if (opened && cursor.isObject()) vm.send(cursor, "End");
}

void copyFrom(Args& a) {
    xbase::Object* other = a.isObject(1) ? &a[1].object() : nullptr;
    op(a, [&](RddArray& t) {
        // An object counts as an array table when its HARRAY member sits in this class's slot. The
        // test must come before handleOf, whose cast would take any handle found there.
        if (other == nullptr || other->cls().slotIndex("HARRAY") != R.hArray) return Value(false);
        const RddArray& from = handleOf(*other).table;
        Value rows = Value::newArray(0);
        // Each row array is copied, so a cell replaced in one table does not change in the other.
        for (const Value& row : from.data().array().items())
            rows.array().push(row.isArray() ? Value(row.array().copy()) : row);
        t.assign(from.fields(), rows);
        return Value(true);
    });
}

// WBrowse (title, automatic sort, font, MDI flag, headers, run block): the
// browse window over the rows; an empty table says so and opens nothing.
void wBrowse(Args& a) {
    // Takes a seventh argument too, the modal flag, which is true when left out.
    xbase::Vm& vm = a.vm();
    xbase::Object& o = a.object();
    RddArray& t = tableOf(a);
    kit::ZxSettings zx(vm);
    if (zx.get("lViewArrayMdi").isNil()) zx.set("lViewArrayMdi", Value(true));
    ArrayBrowse r;
    r.table = a.self();
    r.rows = t.recCount() > 0 ? t.data() : Value::newArray(0);
    r.fields = t.fields();
    r.title = std::string(a.isText(1) ? a.text(1) : o.slot(R.cTitle).text());
    r.autoSort = a.logical(2, true);
    r.font = a[3];
    r.mdi = a.isLogical(4) ? a[4].logical() : zx.logical("lViewArrayMdi", true);
    r.headers = a[5];
    // Without a block in the call, the one given to New serves the run button.
    r.run = a.isBlock(6) ? a[6] : o.slot(R.bRun);
    r.modal = a.logical(7, true);
    const Value grid = openArrayBrowse(vm, r);
    // An empty table gets a logical back instead of a grid, and that must not land in oBrw, where
    // End looks for a window.
    if (grid.isObject()) o.slot(o.cls().slotIndex("OBRW")) = grid;
    a.ret(grid);
}

// Really sends the name, with lSend raised so that onError answers NIL for an unknown one instead
// of raising the error. A member that holds NIL therefore counts as not defined.
void isDef(Args& a) {
    xbase::Object& o = a.object();
    o.slot(R.lSend) = Value(true);
    const Value v = a.vm().send(a.self(), a.text(1));
    o.slot(R.lSend) = Value(false);
    a.ret(Value(!v.isNil()));
}

// Field members, members made by assignment, and the error for anything else.
void onError(Args& a) {
    xbase::Object& o = a.object();
    ArrayHandle& h = handleOf(o);
    const std::string message = platform::cp1252Upper(a.text(1));
    // An assignment arrives as the name with an underscore in front and the value in a[2]:
    // "_PRICE" sets PRICE. A field of that name goes before a member hung on the object.
    if (message.size() > 1 && message[0] == '_') {
        const std::string name = message.substr(1);
        if (const std::size_t f = h.table.fieldPos(name); f != 0)
            h.table.setMember(f - 1, a[2]);
        else
            h.extra[name] = a[2];
        return a.ret(a[2]);
    }
    // fieldPos counts from 1 and answers 0 for an unknown name, so field 3 is members()[2].
    if (const std::size_t f = h.table.fieldPos(message); f != 0) return a.ret(h.table.members()[f - 1]);
    if (const auto it = h.extra.find(message); it != h.extra.end()) return a.ret(it->second);
    if (o.slot(R.lSend).logical()) return a.ret(Value());
    std::vector<Value> args;
    // The message name is argument 1; the script's own arguments start at 2.
    for (int i = 2; i <= a.count(); ++i) args.push_back(a[i]);
    a.ret(xbase::raiseMessageNotUnderstood(a.vm(), a.self(), message, args));
}

}  // namespace

// The data calls store each slot number in R. Methods that change or move the table go through op
// and so refresh the members; plain questions such as Eof or Recno read the engine directly.
void registerRddArray(xbase::Registry& reg) {
    reg.defineClass("TRDDARRAY")
        .data("aData", Value::newArray(0), &R.aData)
        .data("aFields", Value::newArray(0), &R.aFields)
        .data("nRecno", Value::integer(0), &R.nRecno)
        .data("oBrw")
        .data("lEof", Value(true), &R.lEof)
        .data("cSql", Value(""))
        .data("lSend", Value(false), &R.lSend)
        .data("cTitle", Value(""), &R.cTitle)
        .data("lMdi", Value(false), &R.lMdi)
        .data("bRun", Value(), &R.bRun)
        .data("oWnd")
        .data("hArray", Value(), &R.hArray)
        .method("New", &newTable)
        .method("Replace", [](Args& a) { op(a, [&](RddArray& t) { return t.replace(a.text(1), a[2]); }); })
        .method("Append", [](Args& a) { op(a, [](RddArray& t) { t.append(); return Value(true); }); })
        .method("AddField", [](Args& a) {
            op(a, [&](RddArray& t) { t.addField(a.text(1), a.logical(2, true), a[3]); return Value(true); });
        })
        .method("DbSkip", [](Args& a) { op(a, [&](RddArray& t) { t.skip(a.has(1) ? a.integer(1) : 1); return Value(true); }); })
        .method("Eof", [](Args& a) { a.ret(Value(tableOf(a).eof())); })
        .method("Delete", [](Args& a) { op(a, [&](RddArray& t) { t.deleteRow(a.integer(1)); return Value(true); }); })
        .method("GoTop", [](Args& a) { op(a, [](RddArray& t) { t.goTop(); return Value(true); }); })
        .method("GoBottom", [](Args& a) { op(a, [](RddArray& t) { t.goBottom(); return Value(true); }); })
        .method("Goto", [](Args& a) { op(a, [&](RddArray& t) { t.goTo(a.integer(1)); return Value(true); }); })
        .method("RecCount", [](Args& a) { a.ret(Value::integer(tableOf(a).recCount())); })
        .method("LocateFor", &locateFor)
        .method("DeleteFor", &deleteFor)
        .method("SetEmpty", [](Args& a) { op(a, [](RddArray& t) { return arrayOf(t.setEmpty()); }); })
        .method("Zap", [](Args& a) { op(a, [](RddArray& t) { t.zap(); return Value(true); }); })
        .method("FromCursor", &fromCursor)
        .method("FieldGet", [](Args& a) { a.ret(tableOf(a).fieldGet(a[1])); })
        .method("SetArray", [](Args& a) { op(a, [&](RddArray& t) { return Value(t.setArray(a[1])); }); })
        .method("SetUnique", [](Args& a) {
            op(a, [&](RddArray& t) { t.setUnique(static_cast<std::size_t>(a.integer(1))); return Value(true); });
        })
        .method("FieldPos", [](Args& a) { a.ret(Value::integer(static_cast<std::int64_t>(tableOf(a).fieldPos(a.text(1))))); })
        .method("WBrowse", &wBrowse)
        .method("CopyFrom", &copyFrom)
        .method("Recno", [](Args& a) { a.ret(Value::integer(tableOf(a).recno())); })
        .method("IsDef", &isDef)
        .method("End", [](Args& a) {
            // The browse window, when it is open, goes first.
            xbase::Object& o = a.object();
            Value& grid = o.slot(o.cls().slotIndex("OBRW"));
            if (kit::Window* g = kit::peerOf(grid); g != nullptr && !g->destroyed() && g->parent() != nullptr)
                a.vm().send(g->parent()->self(), "End");
            // Clearing the slot lets a second End find no window to close.
            grid = Value();
            op(a, [](RddArray& t) { t.zap(); return Value(true); });
        })
        .method("HANDLEEVENT", [](Args& a) { a.ret(Value()); })
        .onError(&onError);
    registerArrayBrowse(reg);
    reg.add("RDD_GETFIELDARRAY", [](Args& a) { a.ret(a.vm().compileBlock("\"aqui\"")); });
}

}  // namespace zx::table
