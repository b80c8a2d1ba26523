// Small helpers shared by the script-facing functions of this folder.
#pragma once

#include <string>
#include <string_view>

#include "xbase/args.h"
#include "xbase/error.h"
#include "xbase/value.h"
#include "xbase/io/file_stamp.h"

namespace zx::xbase::io::script {

Value dateOf(const FileStamp& s);

}  // namespace zx::xbase::io::script
