// The three classes of a compiled script program, as scripts see them:
// TScript (a program), TScrFun (one of its functions) and TScrLin (one
// statement). Their state lives in the objects' slots, in the declaration
// order below, so scripts and C++ read the same values; C++ reads them by
// slot index.
//
// A program refers to its functions and each function and line back to
// its program: Reset (and End) break those cycles.
#pragma once

#include <string>
#include <string_view>

#include "xbase/object.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
class Registry;
}  // namespace zx::xbase

namespace zx::script {

using xbase::Object;
using xbase::Rc;
using xbase::Value;
using xbase::Vm;

// TScript slots.
namespace scr {
enum : int {
    aFunctions, aPublics, cPublics, _oScript, cProgram, cOldProg, cTracer,
    p1, p25 = p1 + 24, aParams, HandleEvent, oError, aInclude, bCompile, bRun,
    cText, cLine, cError, cClpPif, cClpPath, cClpFlags, cClpExe, cPPO,
    nLine, lDefError, lPreprocess, lNoError, Count
};
}

// TScrFun slots.
namespace fun {
enum : int {
    oScript, aParams, aLocals, aStatics, aLines, aIf, aCase, aLoopFlow, aExitFlow, aIfFlow,
    cName, cParams, nWhile, nFor, nState, lOnCode, xReturn, HandleEvent, Count
};
}

// TScrLin slots.
namespace lin {
enum : int { oFunction, oScript, bLine, cLine, cCode, nLine, nOrder, nStatement, nJump, HandleEvent, Count };
}

// A variable entry of aPublics, aParams, aLocals and aStatics:
// {NAME, current value, initial value, created flag, initialiser text}.
namespace var {
enum : int { Name = 1, Value = 2, Initial = 3, Created = 4, InitText = 5, Size = 5 };
}

// Registers TScript, TScrFun and TScrLin with their messages.
void registerScriptClasses(xbase::Registry& reg);

// While a program is compiled or loaded, the classes are looked up once.
class ClassScope {
public:
    explicit ClassScope(Vm& vm);
    ~ClassScope();
    ClassScope(const ClassScope&) = delete;
    ClassScope& operator=(const ClassScope&) = delete;
    Vm& vm() const noexcept { return vm_; }
    xbase::Class* function() const noexcept { return function_; }
    xbase::Class* line() const noexcept { return line_; }

private:
    Vm& vm_;
    xbase::Class* function_;
    xbase::Class* line_;
    const ClassScope* outer_;
};

// New objects with their initial member values (not initialised by New).
Rc<Object> makeScriptObject(Vm& vm);
Rc<Object> makeFunctionObject(Vm& vm);
Rc<Object> makeLineObject(Vm& vm);

bool isScriptObject(const Value& v) noexcept;
bool isFunctionObject(const Value& v) noexcept;
bool isLineObject(const Value& v) noexcept;

// ---- small typed helpers over slots ---------------------------------------

// A member of an object of one of the three classes, for the line walk:
// every index above exists from the object's creation, so the slot list is
// indexed directly.
inline Value& fast(Object& o, int i) noexcept { return o.slots()[static_cast<std::size_t>(i)]; }
// A whole number held by a member (0 when it holds something else).
inline int fastInt(Object& o, int i) noexcept {
    const Value& v = fast(o, i);
    if (v.isIntegral()) [[likely]]
        return static_cast<int>(v.int64());
    return v.isNumber() ? static_cast<int>(v.num()) : 0;
}

// A member by index: the slot list directly when the index is inside it,
// else through Object::slot (which grows an object made before its class
// gained members).
inline Value& member(Object& o, int i) {
    auto& slots = o.slots();
    return static_cast<std::size_t>(i) < slots.size() ? slots[static_cast<std::size_t>(i)] : o.slot(i);
}
inline std::string_view slotText(Object& o, int i) { return member(o, i).text(); }
inline long long slotInt(Object& o, int i) {
    const Value& v = member(o, i);
    return v.isNumber() ? static_cast<long long>(v.num()) : 0;
}
inline bool slotBool(Object& o, int i) { return member(o, i).logical(); }
xbase::Array& madeSlotArray(Value& v);  // a new empty array in the slot
// The array of a member, made an (empty) array when it is not one.
inline xbase::Array& slotArray(Object& o, int i) {
    Value& v = member(o, i);
    return v.isArray() ? v.array() : madeSlotArray(v);
}

// The program (TScript) of a function or line object, or null.
Object* programOf(Object& functionOrLine);

// Sets the program's cError (the text is kept as given).
void setProgramError(Object& program, std::string_view text);
inline bool hasProgramError(Object& program) { return !program.slot(scr::cError).text().empty(); }

}  // namespace zx::script
