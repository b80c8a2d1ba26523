#include "script/zx_settings.h"

namespace zx::script {

std::string ZxSettings::scrNoTracer() const {
    return text("cScrNoTracer", "ZXTRAZASQL,TTABLEINSERT,ZXERRSQLINSERT,SQLMSGERR,ZXFECHASRV");
}

}  // namespace zx::script
