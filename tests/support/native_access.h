// The settings object oZx of a test program set for native access to a test
// database: every data source (data, configuration, dictionary) on it.
#pragma once

#include <string>

#include "kit/zx_settings.h"
#include "support/mariadb_env.h"
#include "xbase/value.h"
#include "xbase/vm.h"

namespace zx::test {

// Every data source on `database` of the server `env` describes.
inline void setNativeAccess(xbase::Vm& vm, const MariadbEnv& env, const std::string& database) {
    using xbase::Value;
    kit::ZxSettings s(vm);
    s.set("cTypeBD", Value("MYSQL"));
    s.set("lNativo", Value(true));
    s.set("cIp", Value(env.host));
    s.set("nPort", Value::integer(env.port));
    s.set("cLogin", Value(env.user));
    s.set("cPass", Value(env.password));
    s.set("cDsnData", Value(database));
    s.set("cDsnConfig", Value(database));
    s.set("cDsnDicc", Value(database));
    s.set("aLogico", Value::newArray(0));
}

inline void setNativeAccess(xbase::Vm& vm, const TestDatabase& db) { setNativeAccess(vm, db.env(), db.name()); }

}  // namespace zx::test
