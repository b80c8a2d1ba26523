/*
 * Builds classes at run time and lays out the objects made from them. A new class copies its
 * parent's slot lists, but not its methods: a message is looked up by climbing the parent chain.
 * Adding a member therefore means appending a slot, registering a getter and a setter through
 * defineMethod, and passing the slot on to subclasses that already exist. Objects copy the initial
 * values when they are made and catch up with later members on first access. Changes to the
 * methods or the error handler bump the VM's method epoch. ClassBuilder only chains these same
 * calls.
 */
#include "xbase/object.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/codec.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/error.h"
#include "xbase/macro.h"
#include "xbase/vm.h"

namespace zx::xbase {

namespace {
// Without the deep copy, all instances would share the one array or hash held in the class's
// initial value.
Value initialCopy(const Value& v) {
    if (v.isArray() || v.isHash()) return cloneDeep(v);
    return v;
}

// The symbol of the assignment message of a member ("_" + name).
Symbol* setterSymbol(Vm& vm, std::string_view name) {
    char text[128];
    // The strict comparison leaves room for the underscore: a 127-byte name fills the buffer
    // exactly. No terminator is needed, since the view carries its length.
    if (name.size() < sizeof text) {
        text[0] = '_';
        std::memcpy(text + 1, name.data(), name.size());
        return vm.symbol(std::string_view(text, name.size() + 1));
    }
    return vm.symbol("_" + std::string(name));
}

// Between these two sizes the blocks run 256, 512, 1024, 2048 and then 4096 bytes.
constexpr std::size_t kProcNameFirstBlock = 256;
constexpr std::size_t kProcNameBlock = 4096;
}  // namespace

// ---- Object -------------------------------------------------------------------

Object::Object(Class* cls) : cls_(cls) {
    int n = cls->slotCount();
    slots_.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) slots_.push_back(initialCopy(cls->slotInit(i)));
}

// Fills the missing slots from the class's present initial values, so an object older than a
// member starts with that member's initial value. The vector may move when it grows, so a
// reference from slot() must not be held across an access that can grow the object.
Value& Object::grownSlot(int index) {
    std::size_t want = static_cast<std::size_t>(index < 0 ? 0 : index) + 1;
    int n = cls_->slotCount();
    while (slots_.size() < static_cast<std::size_t>(n)) slots_.push_back(initialCopy(cls_->slotInit(static_cast<int>(slots_.size()))));
    // An index beyond the class's own count still gets a slot, holding a default Value, so that
    // there is something to refer to.
    if (slots_.size() < want) slots_.resize(want);
    return slots_[static_cast<std::size_t>(index < 0 ? 0 : index)];
}

// ---- Class --------------------------------------------------------------------

Class::Class(Vm& vm, Symbol* name, std::string displayName, Class* parent)
    : vm_(vm), symbol_(name), displayName_(std::move(displayName)), parent_(parent) {
    // Copying keeps the parent's slots at the same indexes here, so an accessor inherited from the
    // parent also fits this class's objects. Registering as a child is what lets addData on the
    // parent reach this class later.
    if (parent_) {
        slotNames_ = parent_->slotNames_;
        slotInits_ = parent_->slotInits_;
        parent_->children_.push_back(this);
    }
}

// A class counts as its own kind; a null `other` gives false, because the loop ends before
// comparing null.
bool Class::isKindOf(const Class* other) const noexcept {
    for (const Class* c = this; c; c = c->parent_)
        if (c == other) return true;
    return false;
}

int Class::slotIndex(std::string_view name) const { return slotIndexOfUpper(platform::cp1252Upper(name)); }

// Expects a name already in upper case. Names in the list are unique, because addData and
// inheritData ask here before appending.
int Class::slotIndexOfUpper(std::string_view up) const noexcept {
    for (int i = static_cast<int>(slotNames_.size()) - 1; i >= 0; --i)
        if (slotNames_[static_cast<std::size_t>(i)] == up) return i;
    return -1;
}

int Class::classDataIndex(std::string_view name) const {
    std::string up = platform::cp1252Upper(name);
    for (std::size_t i = 0; i < classDataNames_.size(); ++i)
        if (classDataNames_[i] == up) return static_cast<int>(i);
    return -1;
}

// The nearest class wins, which is how a subclass overrides. The pointer survives later
// insertions, as unordered_map does not move its elements, but a redefinition changes the method
// behind it and removeMethod destroys it.
const Method* Class::find(const Symbol* message) const noexcept {
    for (const Class* c = this; c; c = c->parent_) {
        auto it = c->methods_.find(message);
        if (it != c->methods_.end()) return &it->second;
    }
    return nullptr;
}

const Method* Class::findFrom(const Symbol* message, const Class* start) const noexcept {
    return start ? start->find(message) : nullptr;
}

const Method* Class::onError() const noexcept {
    for (const Class* c = this; c; c = c->parent_)
        if (c->onError_) return c->onError_.get();
    return nullptr;
}

// The map has no order of its own, so the numbers given by defineMethod restore it. A redefined
// method keeps its place, while one removed and added again goes to the end.
std::vector<const Method*> Class::ownMethods() const {
    std::vector<const Method*> out;
    out.reserve(methods_.size());
    for (const auto& [sym, m] : methods_) out.push_back(&m);
    std::sort(out.begin(), out.end(), [](const Method* a, const Method* b) { return a->order < b->order; });
    return out;
}

Rc<Object> Class::instantiate() { return makeRc<Object>(this); }

std::string_view Class::procNameOf(std::string_view message) {
    const std::string_view owner = symbol_->name;
    const std::size_t size = owner.size() + 1 + message.size();
    if (size > procNameRoom_) {
        // Blocks grow from a small first one: most classes name a few dozen
        // methods, and a block mostly empty still takes a page of its own.
        const std::size_t block =
            std::min(kProcNameBlock, kProcNameFirstBlock << std::min<std::size_t>(procNameBlocks_.size(), 4));
        // A name longer than the block size gets a block of exactly its length. Older blocks are
        // neither moved nor freed while the class lives, so the views handed out before stay
        // valid.
        procNameRoom_ = std::max(size, block);
        procNameBlocks_.push_back(std::make_unique<char[]>(procNameRoom_));
        procNameNext_ = procNameBlocks_.back().get();
    }
    char* text = procNameNext_;
    std::memcpy(text, owner.data(), owner.size());
    text[owner.size()] = ':';
    std::memcpy(text + owner.size() + 1, message.data(), message.size());
    procNameNext_ += size;
    procNameRoom_ -= size;
    return {text, size};
}

Method& Class::defineMethod(std::string_view name, MethodKind kind) { return defineMethod(vm_.symbol(name), kind); }

// A redefinition starts from an empty Method, so no index, function or block of the former kind is
// left behind. Only the order and the procName text are kept, which spares writing the text again.
// The caller must fill in what the kind needs through the returned reference.
Method& Class::defineMethod(Symbol* sym, MethodKind kind) {
    auto [it, added] = methods_.try_emplace(sym);
    Method& m = it->second;
    const std::uint32_t order = added ? ++nextOrder_ : m.order;
    const std::string_view procName = added ? procNameOf(sym->name) : m.procName;
    m = Method{};
    m.order = order;
    m.kind = kind;
    m.name = sym;
    m.owner = this;
    m.procName = procName;
    vm_.bumpMethodEpoch();
    return m;
}

int Class::addData(std::string_view name, Value init) {
    Symbol* getter = vm_.symbol(name);
    const std::string& up = getter->name;
    Symbol* setter = setterSymbol(vm_, up);
    int index = slotIndexOfUpper(up);
    if (index >= 0) {
        // A member the class has already (own or inherited): one slot per
        // name, so C++ code holding the index and scripts see one value.
        slotInits_[static_cast<std::size_t>(index)] = std::move(init);
        // Accessors that already lead to this slot, own or inherited, are left alone; a missing
        // one, or another method under that name, is replaced in this class. Subclasses keep the
        // initial value they copied earlier.
        const Method* get = find(getter);
        if (!get || get->kind != MethodKind::Getter || get->index != index)
            defineMethod(getter, MethodKind::Getter).index = index;
        const Method* set = find(setter);
        if (!set || set->kind != MethodKind::Setter || set->index != index)
            defineMethod(setter, MethodKind::Setter).index = index;
        return index;
    }
    index = static_cast<int>(slotNames_.size());
    slotNames_.push_back(up);
    // Copied rather than moved, because the subclasses below still need the value.
    slotInits_.push_back(init);
    defineMethod(getter, MethodKind::Getter).index = index;
    defineMethod(setter, MethodKind::Setter).index = index;
    // Subclasses copied the slot list when they were declared: the new
    // member takes a slot at the end of each one's own list.
    for (Class* child : children_) child->inheritData(up, init);
    return index;
}

// The index may differ from the parent's. If the parent has one slot and this class added a
// second, a new parent member takes index 1 there but 2 here, so this class needs accessors of its
// own. Returning early also ends the descent, since the subclasses already have the name from this
// class.
void Class::inheritData(const std::string& up, const Value& init) {
    if (slotIndexOfUpper(up) >= 0) return;  // declared here already: it stays this class's own
    int index = static_cast<int>(slotNames_.size());
    slotNames_.push_back(up);
    slotInits_.push_back(init);
    // Methods this class declared under those names keep answering.
    Symbol* getter = vm_.symbol(up);
    Symbol* setter = setterSymbol(vm_, up);
    // Only the class's own table is asked: find() would answer with the parent's new accessor,
    // which carries the parent's index.
    if (!methods_.contains(getter)) defineMethod(getter, MethodKind::Getter).index = index;
    if (!methods_.contains(setter)) defineMethod(setter, MethodKind::Setter).index = index;
    for (Class* child : children_) child->inheritData(up, init);
}

// Subclasses get no copy. They inherit the accessors, whose `owner` and `index` lead back to this
// class's list.
int Class::addClassData(std::string_view name, Value init) {
    int index = static_cast<int>(classData_.size());
    Symbol* getter = vm_.symbol(name);
    classDataNames_.push_back(getter->name);
    classData_.push_back(std::move(init));
    defineMethod(getter, MethodKind::ClassGetter).index = index;
    defineMethod(setterSymbol(vm_, getter->name), MethodKind::ClassSetter).index = index;
    return index;
}

void Class::addMethod(std::string_view name, NativeFn fn) { defineMethod(name, MethodKind::Native).fn = fn; }

void Class::addMethod(std::string_view name, NativeClosure fn) {
    defineMethod(name, MethodKind::Closure).closure = std::make_shared<const NativeClosure>(std::move(fn));
}

void Class::addBlockMethod(std::string_view name, Value block) {
    defineMethod(name, MethodKind::Block).block = std::move(block);
}

void Class::addVirtual(std::string_view name) { defineMethod(name, MethodKind::Virtual); }

// The handler is kept apart from methods_, so it is neither found as a message nor listed by
// ownMethods. Setting a new one destroys the former, so a pointer from onError() must not be kept
// across this call.
void Class::setOnError(NativeFn fn) {
    onError_ = std::make_unique<Method>();
    onError_->kind = MethodKind::Native;
    onError_->fn = fn;
    onError_->owner = this;
    onError_->procName = procNameOf("ONERROR");
    vm_.bumpMethodEpoch();
}

void Class::setOnError(Value block) {
    onError_ = std::make_unique<Method>();
    onError_->kind = MethodKind::Block;
    onError_->block = std::move(block);
    onError_->owner = this;
    onError_->procName = procNameOf("ONERROR");
    vm_.bumpMethodEpoch();
}

bool Class::removeMethod(std::string_view name) {
    // Looks the symbol up without creating it. Only the class's own method goes, so an inherited
    // one of the same name answers again afterwards.
    Symbol* sym = vm_.findSymbol(name);
    if (!sym) return false;
    bool removed = methods_.erase(sym) > 0;
    if (removed) vm_.bumpMethodEpoch();
    return removed;
}

bool Class::addAlias(std::string_view name, std::string_view existing) {
    Symbol* from = vm_.findSymbol(existing);
    const Method* m = from ? find(from) : nullptr;
    if (!m) return false;
    Method copy = *m;  // find() may point into methods_, which defineMethod changes
    Method& alias = defineMethod(name, copy.kind);
    // Assigning the whole copy would overwrite what defineMethod has just given the alias, so
    // these three are saved and put back. `owner` stays that of the original, because a class data
    // accessor needs the class holding the data. The alias is a snapshot: redefining `existing`
    // later does not change it.
    std::uint32_t order = alias.order;
    Symbol* sym = alias.name;
    std::string_view procName = alias.procName;
    alias = std::move(copy);
    alias.name = sym;
    alias.order = order;
    alias.procName = procName;
    return true;
}

// ---- ClassBuilder --------------------------------------------------------------

ClassBuilder& ClassBuilder::data(std::string_view name, Value init, int* index) {
    int i = cls_->addData(name, std::move(init));
    if (index) *index = i;
    return *this;
}

ClassBuilder& ClassBuilder::classData(std::string_view name, Value init, int* index) {
    int i = cls_->addClassData(name, std::move(init));
    if (index) *index = i;
    return *this;
}

ClassBuilder& ClassBuilder::method(std::string_view name, NativeFn fn) {
    cls_->addMethod(name, fn);
    return *this;
}

ClassBuilder& ClassBuilder::method(std::string_view name, NativeClosure fn) {
    cls_->addMethod(name, std::move(fn));
    return *this;
}

ClassBuilder& ClassBuilder::inlineMethod(std::string_view name, std::string_view blockText) {
    CompileError err;
    Rc<Block> b = vm_.macro().compileBlock(blockText, &err);
    // Throwing here leaves the class unchanged, and the error quotes at most 200 bytes of the
    // block text.
    if (!b) {
        ErrorSpec desc;
        desc.genCode = err.genCode;
        desc.subCode = err.subCode;
        desc.operation = std::string(blockText.substr(0, 200));
        throw ErrorSignal(makeErrorObject(vm_, desc));
    }
    cls_->addBlockMethod(name, Value(b));
    return *this;
}

ClassBuilder& ClassBuilder::blockMethod(std::string_view name, Value block) {
    cls_->addBlockMethod(name, std::move(block));
    return *this;
}

ClassBuilder& ClassBuilder::virtualMethod(std::string_view name) {
    cls_->addVirtual(name);
    return *this;
}

ClassBuilder& ClassBuilder::alias(std::string_view name, std::string_view existing) {
    if (!cls_->addAlias(name, existing))
        throw std::invalid_argument("alias of an unknown message: " + std::string(existing));
    return *this;
}

ClassBuilder& ClassBuilder::onError(NativeFn fn) {
    cls_->setOnError(fn);
    return *this;
}

ClassBuilder& ClassBuilder::onError(Value block) {
    cls_->setOnError(std::move(block));
    return *this;
}

}  // namespace zx::xbase
