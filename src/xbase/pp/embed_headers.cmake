# Writes a C++ source holding the bytes of each header file of a folder.
#   cmake -DOUTPUT=<file.cpp> -DSOURCE_DIR=<folder> -P embed_headers.cmake
file(GLOB HEADERS "${SOURCE_DIR}/*.ch")
list(SORT HEADERS)
set(entries "")
set(arrays "")
set(index 0)
foreach(header IN LISTS HEADERS)
  get_filename_component(name "${header}" NAME)
  file(READ "${header}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
  string(APPEND arrays "const unsigned char header${index}[] = {\n    ${bytes}0};\n")
  string(APPEND entries "    {\"${name}\", header${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from src/xbase/pp/include by embed_headers.cmake; do not edit.
#include <cstddef>

namespace zx::xbase::pp::generated {

struct EmbeddedHeader {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

namespace {
${arrays}}  // namespace

extern const EmbeddedHeader embeddedHeaders[] = {
${entries}    {nullptr, nullptr, 0},
};

}  // namespace zx::xbase::pp::generated
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
