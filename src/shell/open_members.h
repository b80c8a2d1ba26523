// Open records: objects whose scripts add members simply by assigning them.
//
// A member that nobody declared comes into being on its first assignment
// and then belongs to the object's class: every instance answers it, each
// keeping its own value (NIL until assigned there). Reading a member that
// does not exist yields NIL. Names are trimmed and compared without case.
#pragma once

#include <string>
#include <string_view>

#include "xbase/args.h"
#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::shell {

// The name as members are kept: trimmed, upper case.
std::string memberName(std::string_view name);

// The slot of the object's data member, or -1.
int memberSlot(const xbase::Value& object, std::string_view name);

// The member's value (class data included); NIL when the object has no such
// member.
xbase::Value readMember(xbase::Vm& vm, const xbase::Value& object, std::string_view name);

// Declares the member on the object's class when it has none (a name that
// is one of the class's methods cannot become a member: the assignment
// raises "no member to assign", as for any object) and assigns the value
// through the member's own assignment message. Answers the value assigned.
xbase::Value assignMember(xbase::Vm& vm, const xbase::Value& object, std::string_view name,
                          const xbase::Value& value);

// The handler of unknown messages of open records: "_NAME" declares NAME
// and assigns the first argument (also the result); anything else yields NIL.
void openRecordHandler(xbase::Args& a);

}  // namespace zx::shell
