# Small helpers so every library, test and benchmark is declared the same way.

set(CORVALIND_WARNINGS -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
set(CORVALIND_QT_DEFINES
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS QT_NO_FOREACH)

function(corvalind_apply_common target)
  target_compile_options(${target} PRIVATE ${CORVALIND_WARNINGS})
  target_compile_definitions(${target} PUBLIC ${CORVALIND_QT_DEFINES})
  if(CORVALIND_ASAN)
    # Undefined behaviour stops the test like a memory fault does, instead of a line in its output. g++ 12 warns
    # of uninitialised reads that the sanitizers' instrumentation makes up (std::optional<QString> copies); the
    # plain build keeps that warning.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer -Wno-maybe-uninitialized)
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

# Every test binary is built with the same Qt modules, flags and precompiled header: one header build serves
# them all, where one per binary cost more than the tests themselves.
set(CORVALIND_TEST_QT_MODULES Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::WebSockets Qt6::Test QCoro6::Core)
set(CORVALIND_TEST_PCH_HEADERS <gtest/gtest.h> <gmock/gmock.h> "${CMAKE_SOURCE_DIR}/tests/support/qt_printers.h"
    <QtCore/QString> <QtCore/QDateTime> <QtCore/QObject> <nlohmann/json.hpp> <vector> <optional> <string>)

function(corvalind_apply_test_flags target)
  target_link_libraries(${target} PRIVATE ${CORVALIND_TEST_QT_MODULES} GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  corvalind_apply_common(${target})
  # Test code is instantiation-heavy and runs briefly: optimising it harder only costs build time.
  target_compile_options(${target} PRIVATE -O1)
endfunction()

# corvalind_add_test_pch() — the one precompiled header the tests share; called once before the tests.
function(corvalind_add_test_pch)
  add_library(corvalind_test_pch STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_pch.cpp)
  corvalind_apply_test_flags(corvalind_test_pch)
  target_precompile_headers(corvalind_test_pch PRIVATE ${CORVALIND_TEST_PCH_HEADERS})
endfunction()

# corvalind_add_test_library(<name> SOURCES ... [DEPS ...])
# A static library of fixtures for several test binaries, with the tests' flags and precompiled header.
function(corvalind_add_test_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${CORVALIND_TEST_QT_MODULES} GTest::gtest GTest::gmock)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  corvalind_apply_test_flags(${name})
  target_precompile_headers(${name} REUSE_FROM corvalind_test_pch)
endfunction()

# corvalind_add_test(<name> LABELS ... SOURCES ... [DEPS ...] [TIMEOUT s] [OWN_PCH])
# One GoogleTest binary per area, registered in CTest with its labels; widgets run offscreen.
# OWN_PCH is for binaries built with other code-generation flags (sanitizers), which cannot use the shared one.
function(corvalind_add_test name)
  cmake_parse_arguments(ARG "OWN_PCH" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvalind_test_main)
  corvalind_apply_test_flags(${name})
  if(ARG_OWN_PCH)
    target_precompile_headers(${name} PRIVATE ${CORVALIND_TEST_PCH_HEADERS})
  else()
    target_precompile_headers(${name} REUSE_FROM corvalind_test_pch)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  if(CORVALIND_ASAN)
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1")
    # Sanitized code runs several times slower.
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${environment}")
endfunction()

# corvalind_add_home_check(<name> TEST <binary target> FILTER <gtest filter> LABELS ...)
# Runs the selected tests of a test binary with HOME and TMPDIR pointing at empty folders of the build tree and
# fails when anything is left there afterwards (cmake/CheckPrivateHome.cmake): each test process keeps to its
# own temporary home, which it removes at its end.
function(corvalind_add_home_check name)
  cmake_parse_arguments(ARG "" "TEST;FILTER" "LABELS" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DTEST_COMMAND=$<TARGET_FILE:${ARG_TEST}> "-DTEST_FILTER=${ARG_FILTER}"
            -DCANARY=${CMAKE_CURRENT_BINARY_DIR}/${name}_canary -P ${CMAKE_SOURCE_DIR}/cmake/CheckPrivateHome.cmake)
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

# corvalind_add_bench(<name> SOURCES ... [DEPS ...])
function(corvalind_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench)
  corvalind_apply_common(${name})
endfunction()

# corvalind_feature_libraries(<feature>) — the two libraries of a feature built in several groups: each group
# appends its files to <feature>_blocs_sources / <feature>_screens_sources (and extra libraries to
# <feature>_blocs_deps / <feature>_screens_deps) in the feature's CMakeLists.txt, which defers this call to its
# end: `cmake_language(DEFER CALL corvalind_feature_libraries <feature>)`. Either library may be missing while
# its list is empty.
function(corvalind_feature_libraries feature)
  set(screens_deps ${${feature}_screens_deps})
  if(${feature}_blocs_sources)
    corvalind_add_library(corvalind_feature_${feature}_blocs
      SOURCES ${${feature}_blocs_sources}
      DEPS corvalind_feature_shell_blocs corvalind_bloc corvalind_repositories corvalind_records corvalind_core
           QCoro6::Core ${${feature}_blocs_deps}
      PCH <QtCore/QString> <QtCore/QObject> <optional> <qcoro/qcorotask.h>)
    list(APPEND screens_deps corvalind_feature_${feature}_blocs)
  endif()
  if(${feature}_screens_sources)
    corvalind_add_library(corvalind_feature_${feature}_screens
      SOURCES ${${feature}_screens_sources}
      DEPS corvalind_feature_shell_blocs corvalind_components corvalind_widgets corvalind_pdf_api Qt6::Widgets
           QCoro6::Core ${screens_deps}
      PCH <QtWidgets/QWidget> <QtCore/QString> <QtCore/QObject> <optional> <qcoro/qcorotask.h>)
  endif()
endfunction()
