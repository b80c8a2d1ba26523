#include "xbase/io/script_support.h"

#include "xbase/date.h"

namespace zx::xbase::io::script {

Value dateOf(const FileStamp& s) { return Value::date(julianFromYmd(s.year, s.month, s.day)); }

}  // namespace zx::xbase::io::script
