// The settings object oZx of a test program set for native access to a test
// database: every data source (data, configuration, dictionary) on it.
#pragma once

#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::test {

inline void setNativeAccess(xbase::Vm& vm, const TestDatabase& db) {
    using xbase::Value;
    kit::ZxSettings s(vm);
    const auto& env = db.env();
    s.set("cTypeBD", Value("MYSQL"));
    s.set("lNativo", Value(true));
    s.set("cIp", Value(env.host));
    s.set("nPort", Value::integer(env.port));
    s.set("cLogin", Value(env.user));
    s.set("cPass", Value(env.password));
    s.set("cDsnData", Value(db.name()));
    s.set("cDsnConfig", Value(db.name()));
    s.set("cDsnDicc", Value(db.name()));
    s.set("aLogico", Value::newArray(0));
}

}  // namespace zx::test
