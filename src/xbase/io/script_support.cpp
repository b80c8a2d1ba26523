#include "xbase/io/script_support.h"

#include "xbase/date.h"

namespace zx::xbase::io::script {

void raiseCallError(Args& a, int genCode, int subCode, std::string description, int osCode) {
    ErrorSpec spec;
    spec.genCode = genCode;
    spec.subCode = subCode;
    spec.description = std::move(description);
    spec.operation = std::string(a.name());
    spec.osCode = osCode;
    for (int i = 1; i <= a.count(); ++i) spec.args.push_back(a.arg(i));
    spec.hasArgs = true;
    spec.flags = CanSubstitute;
    a.ret(raiseSubstitute(a.vm(), std::move(spec)));
}

Value dateOf(const FileStamp& s) { return Value::date(julianFromYmd(s.year, s.month, s.day)); }

}  // namespace zx::xbase::io::script
