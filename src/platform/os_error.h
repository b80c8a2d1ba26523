// The text of an errno value, safe to call from any thread.
#pragma once

#include <cstring>
#include <string>

namespace zx::platform {

inline std::string osErrorText(int code) {
    char buf[256];
    buf[0] = '\0';
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char* text = ::strerror_r(code, buf, sizeof buf);  // GNU: may return a static text
    return text ? std::string(text) : std::string("error ") + std::to_string(code);
#else
    if (::strerror_r(code, buf, sizeof buf) != 0) return "error " + std::to_string(code);
    return buf;
#endif
}

}  // namespace zx::platform
