// Script functions over objects and classes: reflection (__OBJHASMSG,
// __OBJSENDMSG, __OBJGETMSGLIST, __OBJGETVALUELIST...), members and methods
// added at run time (__OBJADDDATA, __OBJADDINLINE, __OBJADDMETHOD...), classes
// made by scripts (__CLSNEW, __CLSADDMSG, __CLSINST, __CLSINSTSUPER...) and
// class names (CLASSNAME, __CLSNAMES).
//
// A class handle is a number (see classHandle); wherever a handle is taken a
// class name or an object of the class also does.
#include <string>
#include <vector>

#include "platform/codec.h"
#include "xbase/args.h"
#include "xbase/array.h"
#include "xbase/block.h"
#include "xbase/object.h"
#include "xbase/reflection.h"
#include "xbase/registry.h"
#include "platform/text_helpers.h"
#include "xbase/vm.h"

namespace zx::xbase {

using platform::trimBlanks;

namespace {

// Argument errors of this file.
constexpr int kBadArgument = 3101;
constexpr int kNoSuchClass = 3102;
constexpr int kNameTaken = 3103;

// Message types of __CLSADDMSG.
namespace msgtype {
constexpr int Method = 0;
constexpr int Data = 1;
constexpr int ClassData = 2;
constexpr int Inline = 3;
constexpr int Virtual = 4;
constexpr int Super = 5;
constexpr int OnError = 6;
}  // namespace msgtype


// A method that runs the function of that name (a registered one, or a
// script function through the undefined-function error) with the message's
// arguments; inside it QSELF() and :: are the receiver.
void addFunctionMethod(Class& cls, const std::string& message, Symbol* fn) {
    cls.addMethod(message, NativeClosure([fn](Args& a) { a.ret(a.vm().callSymbol(*fn, a.raw())); }));
}

// ON ERROR run by a function: it receives the message name and the
// arguments (QSELF() is the receiver).
Value functionErrorHandler(Symbol* fn) {
    return Value(Block::native(
        [fn](Vm& vm, std::span<const Value> all) {
            std::vector<Value> args(all.begin() + (all.empty() ? 0 : 1), all.end());
            return vm.callSymbol(*fn, args);
        },
        "{|Self, cMsg, ...| " + fn->name + "(cMsg, ...)}"));
}

// Sets a method from an implementation: a block (INLINE: Self first) or a
// function name. False for anything else.
bool setMethod(Vm& vm, Class& cls, const std::string& message, const Value& impl) {
    if (impl.isBlock()) {
        cls.addBlockMethod(message, impl);
        return true;
    }
    if (impl.isText() && !trimBlanks(impl.text()).empty()) {
        addFunctionMethod(cls, message, vm.symbol(trimBlanks(impl.text())));
        return true;
    }
    return false;
}

// Removes the nearest definition of a message (the one the class answers with).
bool removeNearest(Class& cls, const std::string& message) {
    for (Class* c = &cls; c; c = c->parent())
        if (c->removeMethod(message)) return true;
    return false;
}

Value textArray(const std::vector<std::string>& names) {
    Rc<Array> out = Array::make();
    for (const std::string& n : names) out->push(Value(n));
    return Value(out);
}

// The object argument of the __OBJ* functions, or null after an argument error.
Object* objectArg(Args& a) {
    if (a.isObject(1)) return &a.arg(1).object();
    a.argError(kBadArgument);
    return nullptr;
}

bool messageArg(Args& a, int n, std::string& out) {
    if (!a.isText(n) || trimBlanks(a.text(n)).empty()) {
        a.argError(kBadArgument);
        return false;
    }
    out = memberName(a.text(n));
    return true;
}

// ---- reflection ----------------------------------------------------------------

void fnObjHasMsg(Args& a) {
    if (!a.isText(2)) return a.argError(kBadArgument);
    a.ret(Value(hasMessage(a.arg(1), a.text(2))));
}

void fnObjHasData(Args& a) {
    if (!a.isText(2)) return a.argError(kBadArgument);
    a.ret(Value(a.isObject(1) && hasData(a.arg(1).object().cls(), a.text(2))));
}

void fnObjHasMethod(Args& a) {
    if (!a.isText(2)) return a.argError(kBadArgument);
    a.ret(Value(a.isObject(1) && hasMethod(a.arg(1).object().cls(), a.text(2))));
}

void fnObjSendMsg(Args& a) {
    std::string message;
    if (!messageArg(a, 2, message)) return;
    std::span<Value> raw = a.raw();
    std::vector<Value> args(raw.begin() + 2, raw.end());  // by-reference arguments stay references
    Value receiver = a.arg(1);
    a.ret(a.vm().sendSymbol(receiver, *a.vm().symbol(message), args));
}

void fnObjGetMsgList(Args& a) {
    Object* o = objectArg(a);
    if (!o) return;
    MessageKinds kinds = MessageKinds::Methods;
    if (a.logical(2, true)) {
        switch (a.integer(3, 0)) {
            case 1: kinds = MessageKinds::ClassData; break;
            case 2: kinds = MessageKinds::InstanceData; break;
            default: kinds = MessageKinds::AllData; break;
        }
    }
    a.ret(textArray(messageList(o->cls(), kinds)));
}

void fnObjGetMethodList(Args& a) {
    Object* o = objectArg(a);
    if (!o) return;
    a.ret(textArray(messageList(o->cls(), MessageKinds::Methods)));
}

void fnObjGetValueList(Args& a) {
    if (!objectArg(a)) return;
    std::vector<std::string> except;
    if (a.isArray(2))
        for (const Value& v : a.arg(2).array().items())
            if (v.isText()) except.push_back(memberName(v.text()));
    Rc<Array> out = Array::make();
    for (auto& [name, value] : valueList(a.arg(1))) {
        bool skip = false;
        for (const std::string& e : except) skip = skip || e == name;
        if (!skip) out->push(Value(Array::of({Value(name), std::move(value)})));
    }
    a.ret(Value(out));
}

void fnObjSetValueList(Args& a) {
    if (!objectArg(a)) return;
    Value receiver = a.arg(1);
    if (a.isArray(2)) {
        Value pairs = a.arg(2);  // kept alive while the assignments run
        for (const Value& p : pairs.array().items()) {
            if (!p.isArray() || p.array().size() < 2 || !p.array().at(1).isText()) continue;
            a.vm().send(receiver, "_" + memberName(p.array().at(1).text()), {p.array().at(2)});
        }
    }
    a.ret(receiver);
}

// ---- members and methods added through an object ------------------------------------

void fnObjAddData(Args& a) {
    Object* o = objectArg(a);
    std::string name;
    if (!o || !messageArg(a, 2, name)) return;
    Value receiver = a.arg(1);
    if (ensureMember(o->cls(), name, a.arg(3)) < 0) return a.argError(kNameTaken);
    a.ret(receiver);
}

void fnObjAddInline(Args& a) {
    Object* o = objectArg(a);
    std::string name;
    if (!o || !messageArg(a, 2, name)) return;
    if (!a.isBlock(3)) return a.argError(kBadArgument);
    Value receiver = a.arg(1);
    o->cls().addBlockMethod(name, a.arg(3));
    a.ret(receiver);
}

void fnObjAddMethod(Args& a) {
    Object* o = objectArg(a);
    std::string name;
    if (!o || !messageArg(a, 2, name)) return;
    Value receiver = a.arg(1);
    if (!setMethod(a.vm(), o->cls(), name, a.arg(3))) return a.argError(kBadArgument);
    a.ret(receiver);
}

void fnObjDelData(Args& a) {
    Object* o = objectArg(a);
    std::string name;
    if (!o || !messageArg(a, 2, name)) return;
    Value receiver = a.arg(1);
    if (hasData(o->cls(), name)) {
        removeNearest(o->cls(), name);
        removeNearest(o->cls(), "_" + name);
    }
    a.ret(receiver);
}

void fnObjDelMethod(Args& a) {
    Object* o = objectArg(a);
    std::string name;
    if (!o || !messageArg(a, 2, name)) return;
    Value receiver = a.arg(1);
    if (hasMethod(o->cls(), name)) removeNearest(o->cls(), name);
    a.ret(receiver);
}

void fnObjGetClsName(Args& a) {
    a.ret(a.isObject(1) ? Value(a.arg(1).object().cls().symbol()->name) : Value(""));
}

std::string_view scalarClassName(const Value& v) noexcept {
    switch (v.typeLetter()) {
        case 'C':
        case 'M': return "CHARACTER";
        case 'N': return "NUMERIC";
        case 'D': return "DATE";
        case 'L': return "LOGICAL";
        case 'A': return "ARRAY";
        case 'B': return "BLOCK";
        case 'H': return "HASH";
        case 'P': return "POINTER";
        default: return "NIL";
    }
}

// The object's answer to ClassName (a class may answer its own name);
// values that are not objects answer their type's name.
void fnClassName(Args& a) {
    if (!a.isObject(1)) return a.ret(Value(scalarClassName(a.arg(1))));
    Value receiver = a.arg(1);
    a.ret(a.vm().send(receiver, "CLASSNAME"));
}

void fnObjDerivedFrom(Args& a) {
    Object* o = objectArg(a);
    if (!o) return;
    const Class* other = classOf(a.vm().registry(), a.arg(2));
    a.ret(Value(other != nullptr && o->cls().isKindOf(other)));
}

void fnObjClone(Args& a) {
    if (!objectArg(a)) return;
    a.ret(cloneObject(a.arg(1)));
}

// ---- classes made by scripts -------------------------------------------------

Class* classArg(Args& a, int n) {
    Class* cls = classOf(a.vm().registry(), a.arg(n));
    if (!cls) a.argError(kNoSuchClass);
    return cls;
}

// __CLSNEW(cName, nDatas, xParent): a new class (the name's class function
// then makes its objects); xParent is a handle, a name, an object or an
// array of one of those. Answers the handle.
void fnClsNew(Args& a) {
    if (!a.isText(1) || trimBlanks(a.text(1)).empty()) return a.argError(kBadArgument);
    Registry& reg = a.vm().registry();
    Value parentArg = a.arg(3);
    if (parentArg.isArray()) {
        const auto& items = parentArg.array().items();
        if (items.size() > 1) return a.argError(kBadArgument);  // one parent at most
        parentArg = items.empty() ? Value() : items[0];
    }
    Class* parent = nullptr;
    if (!parentArg.isNil() && !(parentArg.isNumber() && parentArg.int64() == 0)) {
        parent = classOf(reg, parentArg);
        if (!parent) return a.argError(kNoSuchClass);
    }
    Class* cls = reg.defineClass(trimBlanks(a.text(1)), parent).cls();
    a.ret(Value(classHandle(reg, cls)));
}

int messageType(const Value& v) {
    if (v.isNumber()) return static_cast<int>(v.int64());
    if (!v.isText()) return v.isNil() ? msgtype::Method : -1;
    std::string t = memberName(v.text());
    if (t == "METHOD") return msgtype::Method;
    if (t == "DATA") return msgtype::Data;
    if (t == "CLASSDATA") return msgtype::ClassData;
    if (t == "INLINE") return msgtype::Inline;
    if (t == "VIRTUAL") return msgtype::Virtual;
    if (t == "SUPER") return msgtype::Super;
    if (t == "ONERROR" || t == "ON ERROR") return msgtype::OnError;
    return -1;
}

// __CLSADDMSG(hClass, cMessage, xImpl, nType, xInit): nType 0 METHOD (a
// block or a function name), 1 DATA (initial value xInit; "_X" only makes
// sure X exists), 2 CLASSDATA, 3 INLINE (a block), 4 VIRTUAL, 5 SUPER
// (nothing to do: the parent is given to __CLSNEW), 6 ON ERROR (a block or
// a function name). The type may also be given by name ("DATA"...).
void fnClsAddMsg(Args& a) {
    Class* cls = classArg(a, 1);
    std::string name;
    if (!cls || !messageArg(a, 2, name)) return;
    const Value& impl = a.arg(3);
    bool assign = name.size() > 1 && name[0] == '_';
    std::string member = assign ? name.substr(1) : name;
    switch (messageType(a.arg(4))) {
        case msgtype::Method:
            if (!setMethod(a.vm(), *cls, name, impl)) return a.argError(kBadArgument);
            break;
        case msgtype::Inline:
            if (!impl.isBlock()) return a.argError(kBadArgument);
            cls->addBlockMethod(name, impl);
            break;
        case msgtype::Data:
            if (!assign || cls->slotIndex(member) < 0) cls->addData(member, a.arg(5));
            break;
        case msgtype::ClassData:
            if (cls->classDataIndex(member) < 0) cls->addClassData(member, a.arg(5));
            else if (!assign) cls->classData(cls->classDataIndex(member)) = a.arg(5);
            break;
        case msgtype::Virtual: cls->addVirtual(name); break;
        case msgtype::Super: break;
        case msgtype::OnError:
            if (impl.isBlock()) cls->setOnError(impl);
            else if (impl.isText() && !trimBlanks(impl.text()).empty())
                cls->setOnError(functionErrorHandler(a.vm().symbol(trimBlanks(impl.text()))));
            else return a.argError(kBadArgument);
            break;
        default: return a.argError(kBadArgument);
    }
}

// __CLSMODMSG(hClass, cMessage, xImpl): a new block or function for a method.
void fnClsModMsg(Args& a) {
    Class* cls = classArg(a, 1);
    std::string name;
    if (!cls || !messageArg(a, 2, name)) return;
    if (!setMethod(a.vm(), *cls, name, a.arg(3))) return a.argError(kBadArgument);
}

void fnClsDelMsg(Args& a) {
    Class* cls = classArg(a, 1);
    std::string name;
    if (!cls || !messageArg(a, 2, name)) return;
    a.ret(Value(cls->removeMethod(name)));
}

// __CLSINST(hClass): a new object with the members' initial values (New is
// not sent).
void fnClsInst(Args& a) {
    if (Class* cls = classArg(a, 1)) a.ret(Value(cls->instantiate()));
}

// __CLSINSTSUPER(cName): the handle of a class, running its class function
// first when no class of that name is known yet.
void fnClsInstSuper(Args& a) {
    if (!a.isText(1) || trimBlanks(a.text(1)).empty()) return a.argError(kBadArgument);
    Registry& reg = a.vm().registry();
    std::string_view name = trimBlanks(a.text(1));
    Class* cls = reg.findClass(name);
    if (!cls) {
        Value made = a.vm().call(name);
        if (made.isObject()) cls = &made.object().cls();
    }
    if (!cls) return a.argError(kNoSuchClass);
    a.ret(Value(classHandle(reg, cls)));
}

void fnClsCntClasses(Args& a) { a.ret(Value::integer(static_cast<std::int64_t>(a.vm().registry().allClasses().size()))); }

// __CLSNAMES(): the names of the classes registered now, in declaration order.
void fnClsNames(Args& a) {
    std::vector<std::string> names;
    for (const Class* c : a.vm().registry().classes()) names.push_back(c->symbol()->name);
    a.ret(textArray(names));
}

// __CLASSNAME(hClass): the class's name ("" for no class).
void fnClassNameOfHandle(Args& a) {
    const Class* cls = classOf(a.vm().registry(), a.arg(1));
    a.ret(Value(cls ? std::string_view(cls->symbol()->name) : std::string_view()));
}

}  // namespace

void registerLibObjects(Registry& reg) {
    reg.add("__OBJHASMSG", &fnObjHasMsg);
    reg.add("__OBJHASDATA", &fnObjHasData);
    reg.add("__OBJHASMETHOD", &fnObjHasMethod);
    reg.add("__OBJSENDMSG", &fnObjSendMsg);
    reg.add("__OBJGETMSGLIST", &fnObjGetMsgList);
    reg.add("__OBJGETMETHODLIST", &fnObjGetMethodList);
    reg.add("__OBJGETVALUELIST", &fnObjGetValueList);
    reg.add("__OBJSETVALUELIST", &fnObjSetValueList);
    reg.add("__OBJADDDATA", &fnObjAddData);
    reg.add("__OBJADDINLINE", &fnObjAddInline);
    reg.add("__OBJADDMETHOD", &fnObjAddMethod);
    reg.add("__OBJMODINLINE", &fnObjAddInline);
    reg.add("__OBJMODMETHOD", &fnObjAddMethod);
    reg.add("__OBJDELDATA", &fnObjDelData);
    reg.add("__OBJDELINLINE", &fnObjDelMethod);
    reg.add("__OBJDELMETHOD", &fnObjDelMethod);
    reg.add("__OBJGETCLSNAME", &fnObjGetClsName);
    reg.add("__OBJDERIVEDFROM", &fnObjDerivedFrom);
    reg.add("__OBJCLONE", &fnObjClone);
    reg.add("CLASSNAME", &fnClassName);
    reg.add("__CLSNEW", &fnClsNew);
    reg.add("__CLSADDMSG", &fnClsAddMsg);
    reg.add("__CLSMODMSG", &fnClsModMsg);
    reg.add("__CLSDELMSG", &fnClsDelMsg);
    reg.add("__CLSINST", &fnClsInst);
    reg.add("__CLSINSTSUPER", &fnClsInstSuper);
    reg.add("__CLSCNTCLASSES", &fnClsCntClasses);
    reg.add("__CLSNAMES", &fnClsNames);
    reg.add("__CLASSNAME", &fnClassNameOfHandle);
}

}  // namespace zx::xbase
