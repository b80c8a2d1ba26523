// The settings object oZx as the message, box and macro functions read and
// write it. Every access of theirs to an oZx member goes through here.
//
// While there is no settings object (the public variable oZx does not hold
// an object) or it does not answer a member, reads give the caller's default
// and writes are dropped.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

// The object in the public variable oZx, or NIL.
xbase::Value settingsObject(xbase::Vm& vm);

// obj:member, NIL when the object does not answer it (no such method and no
// handler of unknown messages) or the send fails unresolved.
xbase::Value readMember(xbase::Vm& vm, const xbase::Value& object, std::string_view member);
// obj:member := value; false when the object cannot take it.
bool writeMember(xbase::Vm& vm, const xbase::Value& object, std::string_view member, const xbase::Value& value);

// oZx:member (NIL when missing) and oZx:member := value.
xbase::Value zxGet(xbase::Vm& vm, std::string_view member);
bool zxSet(xbase::Vm& vm, std::string_view member, const xbase::Value& value);

bool zxLogical(xbase::Vm& vm, std::string_view member, bool otherwise);
std::string zxText(xbase::Vm& vm, std::string_view member, std::string_view otherwise = {});

// A switch defaulted on first use: a member that reads NIL is given the
// default (when there is a settings object) and the default answers.
bool zxSwitch(xbase::Vm& vm, std::string_view member, bool otherwise);
std::string zxTextDefaulted(xbase::Vm& vm, std::string_view member, std::string_view otherwise);

// Gives members of oZx new values for the life of the object and puts the
// earlier values back on every exit path (return, BREAK, unresolved error).
class ZxMembersScope {
public:
    ZxMembersScope(xbase::Vm& vm, std::initializer_list<std::pair<std::string_view, xbase::Value>> members);
    ~ZxMembersScope();
    ZxMembersScope(const ZxMembersScope&) = delete;
    ZxMembersScope& operator=(const ZxMembersScope&) = delete;

private:
    xbase::Vm& vm_;
    xbase::Value object_;
    std::vector<std::pair<std::string, xbase::Value>> saved_;
};

}  // namespace zx::common
