# Small helpers so every library, test and benchmark is declared the same way.

set(CORVALIND_WARNINGS -Wall -Wextra)
set(CORVALIND_QT_DEFINES
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS QT_NO_FOREACH)

function(corvalind_apply_common target)
  target_compile_options(${target} PRIVATE ${CORVALIND_WARNINGS})
  target_compile_definitions(${target} PUBLIC ${CORVALIND_QT_DEFINES})
  if(CORVALIND_ASAN)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# corvalind_add_library(<name> SOURCES ... [DEPS ...] [PCH ...])
# A static library; DEPS are linked publicly, PCH lists headers to precompile (Qt headers by default).
function(corvalind_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PCH" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  corvalind_apply_common(${name})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  else()
    target_precompile_headers(${name} PRIVATE <QtCore/QString> <QtCore/QDateTime> <QtCore/QObject>
                              <nlohmann/json.hpp> <vector> <optional> <string>)
  endif()
endfunction()

# corvalind_add_test(<name> LABELS ... SOURCES ... [DEPS ...] [TIMEOUT s])
# One GoogleTest binary per area, registered in CTest with its labels; widgets run offscreen.
function(corvalind_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock corvalind_test_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  corvalind_apply_common(${name})
  target_link_libraries(${name} PRIVATE Qt6::Test)
  # Test code is instantiation-heavy and runs briefly: optimising it harder only costs build time.
  target_compile_options(${name} PRIVATE -O1)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> "${CMAKE_SOURCE_DIR}/tests/support/qt_printers.h" <QtCore/QString> <QtCore/QDateTime>
                            <QtCore/QObject> <nlohmann/json.hpp> <vector> <optional> <string>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

# corvalind_add_bench(<name> SOURCES ... [DEPS ...])
function(corvalind_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench)
  corvalind_apply_common(${name})
endfunction()
