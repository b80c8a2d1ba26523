// Classes and objects.
//
// A class has a case-blind name, at most one parent, data slots with initial
// values (the parent's slots first), class data shared by all instances,
// and methods: C++ functions, INLINE blocks (the block receives Self first),
// virtual (do-nothing) methods, and the generated accessors of its data
// ("NAME" reads, "_NAME" assigns). An ON ERROR handler receives messages the
// class does not understand: Self, then the message name (with a leading
// "_" for an assignment), then the arguments.
//
// C++ code reads and writes an object's members by slot index
// (Object::slot), never by name on hot paths. Members and methods may be
// added to a class after it was created; existing objects grow their slots
// on demand. A class holds one slot per member name: declaring a member it
// already has (own or inherited) only changes the initial value, and a
// member added to a class later reaches the subclasses declared before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "xbase/args.h"
#include "xbase/symbol.h"
#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class Class;
class Registry;

enum class MethodKind : std::uint8_t {
    Native,       // C++ function (NativeFn)
    Closure,      // C++ callable (NativeClosure)
    Block,        // INLINE block: Self, then the arguments
    Getter,       // reads slot `index`
    Setter,       // assigns slot `index`, answers the value
    ClassGetter,  // reads class data `index` of `owner`
    ClassSetter,
    Virtual,      // does nothing, answers NIL
};

struct Method {
    MethodKind kind = MethodKind::Virtual;
    Symbol* name = nullptr;   // upper case message
    Class* owner = nullptr;   // class that declared it
    int index = -1;           // slot or class-data index
    NativeFn fn = nullptr;
    std::shared_ptr<const NativeClosure> closure;
    Value block;
    std::string_view procName;  // "CLASS:MESSAGE" for the call stack (an interned symbol's name)
    std::uint32_t order = 0;    // declaration order within the owner (kept when redefined)
};

class Object : public Counted {
public:
    explicit Object(Class* cls);
    Class& cls() const noexcept { return *cls_; }
    // Slot by index; grows when the class gained members after creation.
    Value& slot(int index) {
        if (static_cast<std::size_t>(index) < slots_.size()) [[likely]]
            return slots_[static_cast<std::size_t>(index)];
        return grownSlot(index);
    }
    std::size_t slotCount() const noexcept { return slots_.size(); }
    std::vector<Value>& slots() noexcept { return slots_; }

private:
    Value& grownSlot(int index);
    Class* cls_;
    std::vector<Value> slots_;
};

class Class {
public:
    Class(Vm& vm, Symbol* name, std::string displayName, Class* parent);
    Class(const Class&) = delete;
    Class& operator=(const Class&) = delete;

    std::string_view name() const noexcept { return displayName_; }  // as declared
    Symbol* symbol() const noexcept { return symbol_; }
    Class* parent() const noexcept { return parent_; }
    bool isKindOf(const Class* other) const noexcept;

    // Data slots (inherited ones first).
    int slotCount() const noexcept { return static_cast<int>(slotNames_.size()); }
    std::string_view slotName(int index) const { return slotNames_[index]; }
    int slotIndex(std::string_view name) const;  // -1 when none
    const Value& slotInit(int index) const { return slotInits_[index]; }

    // Class data of this class (not inherited copies).
    int classDataCount() const noexcept { return static_cast<int>(classData_.size()); }
    Value& classData(int index) { return classData_[index]; }
    int classDataIndex(std::string_view name) const;  // own class data, -1 when none

    // Message lookup: own methods, then the parent's.
    const Method* find(const Symbol* message) const noexcept;
    const Method* findFrom(const Symbol* message, const Class* start) const noexcept;
    const Method* onError() const noexcept;  // own or inherited handler, or null
    std::vector<const Method*> ownMethods() const;  // in declaration order
    // Classes declared with this one as their parent.
    const std::vector<Class*>& children() const noexcept { return children_; }

    // A new object with the slots' initial values (arrays and hashes in
    // initial values are copied for each object).
    Rc<Object> instantiate();

    // ---- building (also at run time) -------------------------------------
    int addData(std::string_view name, Value init = {});
    int addClassData(std::string_view name, Value init = {});
    void addMethod(std::string_view name, NativeFn fn);
    void addMethod(std::string_view name, NativeClosure fn);
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, NativeFn> && !std::is_same_v<std::decay_t<F>, NativeClosure> &&
                 std::is_invocable_v<F&, Args&>)
    void addMethod(std::string_view name, F&& f) {
        if constexpr (std::is_convertible_v<F, NativeFn>) addMethod(name, static_cast<NativeFn>(f));
        else addMethod(name, NativeClosure(std::forward<F>(f)));
    }
    void addBlockMethod(std::string_view name, Value block);
    void addVirtual(std::string_view name);
    void setOnError(NativeFn fn);
    void setOnError(Value block);
    bool removeMethod(std::string_view name);
    // `name` answers as `existing` (own or inherited) does; false when the
    // class does not answer `existing`.
    bool addAlias(std::string_view name, std::string_view existing);

    Vm& vm() const noexcept { return vm_; }

private:
    Method& defineMethod(std::string_view name, MethodKind kind);
    Method& defineMethod(Symbol* message, MethodKind kind);
    int slotIndexOfUpper(std::string_view upperName) const noexcept;
    void inheritData(const std::string& upperName, const Value& init);
    // "CLASS:MESSAGE", kept in the class's own blocks of text.
    std::string_view procNameOf(std::string_view message);
    Vm& vm_;
    Symbol* symbol_;
    std::string displayName_;
    Class* parent_;
    std::vector<std::string> slotNames_;  // upper case
    std::vector<Value> slotInits_;
    std::vector<std::string> classDataNames_;
    std::vector<Value> classData_;
    std::unordered_map<const Symbol*, Method> methods_;
    std::unique_ptr<Method> onError_;
    std::vector<Class*> children_;
    std::uint32_t nextOrder_ = 0;
    std::vector<std::unique_ptr<char[]>> procNameBlocks_;
    char* procNameNext_ = nullptr;
    std::size_t procNameRoom_ = 0;
};

// One line per member when declaring a class in C++:
//
//     int iName = -1;
//     reg.defineClass("TPERSONA")
//         .data("cName", Value(""), &iName)
//         .classData("nCount", Value(0))
//         .method("New", &personaNew)
//         .inlineMethod("Hello", "{|Self, x| 'Hola ' + ::cName}")
//         .onError(&personaOnError);
class ClassBuilder {
public:
    ClassBuilder(Vm& vm, Class* cls) noexcept : vm_(vm), cls_(cls) {}
    ClassBuilder& data(std::string_view name, Value init = {}, int* index = nullptr);
    ClassBuilder& classData(std::string_view name, Value init = {}, int* index = nullptr);
    ClassBuilder& method(std::string_view name, NativeFn fn);
    ClassBuilder& method(std::string_view name, NativeClosure fn);
    template <class F>
        requires(!std::is_same_v<std::decay_t<F>, NativeFn> && !std::is_same_v<std::decay_t<F>, NativeClosure> &&
                 std::is_invocable_v<F&, Args&>)
    ClassBuilder& method(std::string_view name, F&& f) {
        cls_->addMethod(name, std::forward<F>(f));
        return *this;
    }
    // INLINE method from block text; the first parameter is Self. A text
    // that does not compile throws ErrorSignal (a programming error).
    ClassBuilder& inlineMethod(std::string_view name, std::string_view blockText);
    ClassBuilder& blockMethod(std::string_view name, Value block);
    ClassBuilder& virtualMethod(std::string_view name);
    // Another name for a method declared before ("Close" answering as "Free").
    // An unknown `existing` throws std::invalid_argument (a programming error).
    ClassBuilder& alias(std::string_view name, std::string_view existing);
    ClassBuilder& onError(NativeFn fn);
    ClassBuilder& onError(Value block);
    Class* cls() const noexcept { return cls_; }
    operator Class*() const noexcept { return cls_; }

private:
    Vm& vm_;
    Class* cls_;
};

}  // namespace zx::xbase
