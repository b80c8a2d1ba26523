// Small helpers shared by the script-facing functions of this folder.
#pragma once

#include <string>
#include <string_view>

#include "xbase/args.h"
#include "xbase/error.h"
#include "xbase/value.h"
#include "xbase/io/file_stamp.h"

namespace zx::xbase::io::script {

// A text argument or the empty text.
inline std::string_view textArg(const Args& a, int n) { return a.isText(n) ? a.text(n) : std::string_view{}; }

Value dateOf(const FileStamp& s);

}  // namespace zx::xbase::io::script
