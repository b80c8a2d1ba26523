// GETINI's typing of a value read from a key and value file.
#pragma once

#include <filesystem>
#include <string_view>

#include "xbase/value.h"

namespace zx::xbase {
class Vm;
}

namespace zx::common {

// The value of the key in the file (see common/ini_reader.h), typed by the
// default: an empty value takes a default that is not empty (or is a
// logical); with such a default a value found is converted to the default's
// type by CTOO (either decimal mark; "S", "SI", "Y", "T", ".T." are true).
// Without a default the result is the text found, possibly empty. A missing
// or unreadable file reads as a file without the key.
xbase::Value getIni(xbase::Vm& vm, const std::filesystem::path& file, std::string_view key,
                    const xbase::Value& otherwise = {});

}  // namespace zx::common
