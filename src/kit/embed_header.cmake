# Writes a C++ source holding the bytes of the window-kit command header.
#   cmake -DINPUT=<zxwin.ch> -DOUTPUT=<file.cpp> -P embed_header.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
set(content "// Generated from src/kit/include/zxwin.ch by embed_header.cmake; do not edit.
#include <cstddef>

namespace zx::kit::generated {

extern const unsigned char kWindowKitHeaderData[] = {
    ${bytes}0};
extern const std::size_t kWindowKitHeaderSize = ${size};

}  // namespace zx::kit::generated
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
