// Objects and classes looked at and changed by name: what the script
// functions __objHasMsg, __objGetMsgList, __objAddData, __clsNew... stand on,
// and what C++ ON ERROR handlers use to give a class members at run time.
//
// Members added at run time belong to the class: once added, every object of
// the class (and of its subclasses) answers them, each with its own value;
// objects that never assigned one read its initial value (NIL).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/args.h"
#include "xbase/value.h"

namespace zx::xbase {

class Vm;
class Class;
class Registry;

// A member or message name as classes keep it: blanks and tabs trimmed,
// upper case.
std::string memberName(std::string_view name);

// Messages every object answers even when its class does not define them:
// CLASSNAME, ISKINDOF, NEW and SUPER (upper case).
bool isUniversalMessage(std::string_view upperMessage) noexcept;

// Whether the object answers the message: a method, a member's accessor
// ("X" reads, "_X" assigns) or a universal message. The ON ERROR handler
// is not run, and no symbol is created for an unknown name.
bool hasMessage(const Class& cls, std::string_view message);
bool hasMessage(const Value& object, std::string_view message);
// A data member (instance or class data) readable under that name.
bool hasData(const Class& cls, std::string_view name);
// A message that is neither a member's accessor nor unknown.
bool hasMethod(const Class& cls, std::string_view name);

// object:message(args) when the object answers the message (a method, a
// member's accessor, a universal message or its ON ERROR handler); NIL when
// it does not or when the send ends in an error nobody resolved. For C++
// code that reads and writes optional settings. `delivered`, when given,
// tells whether the send was made and ended normally.
Value sendQuietly(Vm& vm, const Value& object, std::string_view message, std::span<const Value> args = {},
                  bool* delivered = nullptr);

// The value of a data member (instance member or class data) by name; NIL
// when the object has no such member. No method and no ON ERROR handler
// runs.
Value readData(Vm& vm, const Value& object, std::string_view name);

// What __objGetMsgList lists.
enum class MessageKinds {
    AllData,       // instance members, then class data
    InstanceData,  // instance members
    ClassData,     // class data
    Methods,       // methods (C++, INLINE, virtual), assignment accessors left out
};
// Upper-case names in declaration order, the parents' first; a message a
// subclass redefines keeps its place and takes the subclass's kind.
std::vector<std::string> messageList(const Class& cls, MessageKinds kinds);

// {NAME, value} of each instance member, in the order of messageList.
std::vector<std::pair<std::string, Value>> valueList(const Value& object);

// The member `name` of `cls`, added (with `init`) when the class does not
// answer the name yet. Answers the slot index, or -1 when the name is
// already a method or class data (no member can take it).
int ensureMember(Class& cls, std::string_view name, Value init = {});

// object:name := value, creating the member in the object's class first when
// the class does not answer "_NAME". Answers what the assignment answers.
// A name taken by a method raises the standard assignment error.
Value assignMember(Vm& vm, const Value& object, std::string_view name, Value value);

// The standard ON ERROR of open-record classes (settings objects, cursors):
// "_X" adds member X to Self's class, assigns the first argument through the
// member's own assignment message and answers it; any other message answers
// NIL. Install with ClassBuilder::onError(&openRecordOnError).
void openRecordOnError(Args& a);

// Raises the run time's error for a message nobody answers: genCode 13 /
// subCode 1004, or 16 / 1005 for an assignment ("_X": operation "X"); the
// arguments are the object and the message's arguments; substitutable (the
// answer is the error handler's value). For ON ERROR handlers that let some
// messages fail as a class without handler would.
Value raiseMessageNotUnderstood(Vm& vm, const Value& object, std::string_view message,
                                std::span<const Value> args = {});

// Class handles as scripts hold them: the 1-based position among all the
// classes declared (0 for none).
int classHandle(const Registry& reg, const Class* cls) noexcept;
// The class of a handle number, a class name, or an object; null when none.
Class* classOf(const Registry& reg, const Value& handleNameOrObject);

// A shallow copy of an object (the members' values are shared, as :=
// shares arrays).
Value cloneObject(const Value& object);

}  // namespace zx::xbase
