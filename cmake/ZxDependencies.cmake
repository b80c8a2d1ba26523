# Outside libraries, all from Debian's packages (see .ci/run for the package list).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

find_library(FREEIMAGE_LIBRARY NAMES freeimage)
find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h)

find_package(Qt6 COMPONENTS Widgets Gui Core)

if(ZX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZX_BUILD_BENCH)
  find_package(benchmark QUIET)
endif()

# Folder of the MariaDB ODBC driver, for the tests' temporary odbcinst.ini.
find_file(ZX_MARIADB_ODBC_DRIVER libmaodbc.so
  PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/aarch64-linux-gnu/odbc /usr/lib/odbc /usr/lib64
  NO_DEFAULT_PATH)

# zx_library_soname(<out> <library name> [folders...]): the soname of the
# shared library lib<name>.so found first in the folders (then in the usual
# places), the name the dynamic linker looks for.
function(zx_library_soname out name)
  find_library(file NAMES ${name} HINTS ${ARGN} NO_CACHE REQUIRED)
  find_program(ZX_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
  execute_process(COMMAND ${ZX_READELF} -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
  if(failed OR NOT dynamic MATCHES "Library soname: \\[([^]]+)\\]")
    message(FATAL_ERROR "No soname in ${file}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# zx_loaded_library(<VAR> <pkg-config module> <library name>): an outside C
# library the program opens on first use (platform/shared_library.h) rather
# than linking it, so a start that never needs it never loads it. Makes the
# interface target zx_loaded_<var> (lower case): the library's headers and
# compile flags, no link, and ZX_SONAME_<VAR> defined as the soname of the
# very library pkg-config names.
function(zx_loaded_library var module name)
  pkg_check_modules(ZX_LOADED_${var} REQUIRED ${module})
  zx_library_soname(soname ${name} ${ZX_LOADED_${var}_LIBRARY_DIRS})
  string(TOLOWER ${var} lower)
  add_library(zx_loaded_${lower} INTERFACE)
  target_include_directories(zx_loaded_${lower} INTERFACE ${ZX_LOADED_${var}_INCLUDE_DIRS})
  target_compile_options(zx_loaded_${lower} INTERFACE ${ZX_LOADED_${var}_CFLAGS_OTHER})
  target_compile_definitions(zx_loaded_${lower} INTERFACE ZX_SONAME_${var}="${soname}")
  set_property(GLOBAL APPEND PROPERTY ZX_LOADED_SONAMES ${soname})
  message(STATUS "Loaded on first use: ${soname}")
endfunction()

zx_loaded_library(TIFF libtiff-4 tiff)
zx_loaded_library(MINIZIP minizip minizip)
zx_loaded_library(SODIUM libsodium sodium)
zx_loaded_library(ODBC odbc odbc)
zx_loaded_library(ODBCINST odbcinst odbcinst)
