# Common target settings for every library, program and test of the project.

function(zx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# zx_add_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Headers are included as "<area>/<file>.h" from the src/ root.
function(zx_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  zx_target_defaults(${name})
endfunction()

# zx_add_program(<name> SOURCES ... [DEPS ...])
function(zx_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  zx_target_defaults(${name})
endfunction()

# zx_add_gtest(<name> SOURCES ... [DEPS ...] [MARIADB] [QT])
# MARIADB: the tests need the private MariaDB server the test fixture starts.
# QT: the tests create widgets; they run on the offscreen platform.
function(zx_add_gtest name)
  cmake_parse_arguments(ARG "MARIADB;QT" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ZX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
    ZX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  zx_target_defaults(${name})
  # A test that waits on a window nobody answers fails after ten minutes
  # instead of holding the whole run.
  set(props "\n    TIMEOUT 600")
  set(env "ZX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ZX_SANITIZE)
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer_leaks.supp")
  endif()
  if(ARG_MARIADB)
    list(APPEND env "ZX_TEST_MARIADB_ENV=${ZX_MARIADB_ENV_FILE}")
    string(APPEND props "\n    FIXTURES_REQUIRED mariadb")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
  )
  # gtest_discover_tests splits a list-valued property (ENVIRONMENT) into
  # separate arguments, so the properties are set by a file of our own that
  # CTest reads after the discovered tests (named in ${name}_TESTS).
  set(props_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${props_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES\n"
    "    ENVIRONMENT [==[${env}]==]${props})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props_file}")
endfunction()
