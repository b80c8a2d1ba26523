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
