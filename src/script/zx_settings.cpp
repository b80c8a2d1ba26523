#include "script/zx_settings.h"

#include "xbase/memvars.h"
#include "xbase/symbol.h"

namespace zx::script {

using xbase::Value;

Value settingsObjectIn(const xbase::Symbol& s) {
    if (!s.memvar) return Value();
    const Value& v = s.memvar->value;
    return v.isObject() ? v : Value();
}

std::string ZxSettings::scrNoTracer() const {
    return text("cScrNoTracer", "ZXTRAZASQL,TTABLEINSERT,ZXERRSQLINSERT,SQLMSGERR,ZXFECHASRV");
}

}  // namespace zx::script
