// "Texto"_ws: the Windows-1252 text of a UTF-8 source literal as a
// std::string, for messages built with +.
#pragma once

#include <string>

#include "platform/codec.h"

namespace zx::db::schema {

template <zx::platform::detail::Utf8Literal L>
std::string operator""_ws() {
    return std::string(zx::platform::literals::operator""_w<L>());
}

}  // namespace zx::db::schema
