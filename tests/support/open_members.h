// An object as the program's settings object is: a member comes into being
// on its first assignment, an unknown one reads NIL. Tests give a class
// this handler of unknown messages to stand for oZx or a form.
//
//     vm.registry().defineClass("TZXSETTINGS").onError(&openMembersOnError);
#pragma once

#include <string_view>

#include "xbase/args.h"
#include "xbase/object.h"
#include "xbase/value.h"

namespace zx::test_support {

inline void openMembersOnError(xbase::Args& a) {
    const std::string_view message = a.text(1);
    if (!message.starts_with('_')) return a.ret(xbase::Value());
    xbase::Class& cls = a.object().cls();
    int index = cls.slotIndex(message.substr(1));
    if (index < 0) index = cls.addData(message.substr(1));
    a.object().slot(index) = a[2];
    a.ret(a[2]);
}

}  // namespace zx::test_support
