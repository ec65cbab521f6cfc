# Small helpers so every library, test and benchmark is declared the same way.

set(CORVALIND_WARNINGS -Wall -Wextra -Werror -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual)
if(CORVALIND_UNITY)
  # g++ warns of a coroutine frame or class holding a type of an anonymous namespace unless that type is defined
  # in the main file; in a unity batch every source is an included file, though each is still compiled once.
  list(APPEND CORVALIND_WARNINGS -Wno-subobject-linkage)
endif()
set(CORVALIND_QT_DEFINES
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_KEYWORDS QT_NO_FOREACH)

# AddressSanitizer finds what the sanitized run is for: reads and writes of freed, overrun or out-of-scope memory,
# and leaks. Of UndefinedBehaviorSanitizer only the arithmetic checks, which cost next to nothing to compile:
# the checks on every pointer use and virtual call (null, alignment, object-size, vptr) doubled the compile time,
# and a null or freed pointer stops the test under AddressSanitizer too.
set(CORVALIND_SANITIZERS
    -fsanitize=address,signed-integer-overflow,shift,integer-divide-by-zero,bool,enum,return,unreachable,vla-bound)

function(corvalind_apply_common target)
  target_compile_options(${target} PRIVATE ${CORVALIND_WARNINGS})
  target_compile_definitions(${target} PUBLIC ${CORVALIND_QT_DEFINES})
  if(CORVALIND_ASAN)
    # Undefined behaviour stops the test like a memory fault does, instead of a line in its output. g++ 12 warns
    # of uninitialised reads that the sanitizers' instrumentation makes up (std::optional<QString> copies); the
    # plain build keeps that warning.
    target_compile_options(${target} PRIVATE ${CORVALIND_SANITIZERS} -fno-sanitize-recover=undefined
                                             -fno-omit-frame-pointer -Wno-maybe-uninitialized)
    target_link_options(${target} PUBLIC ${CORVALIND_SANITIZERS})
  endif()
endfunction()

# Precompiled headers: one per kind of library, built once and reused by every library of that kind
# (`target_precompile_headers(REUSE_FROM)`), where one per library cost a 150 MB header build each. They hold only
# what nearly every unit includes. A reusing target must compile with the same flags as the header's host, which
# corvalind_apply_common gives all of them; CMake's -Winvalid-pch (an error under -Werror) stops the build where
# one does not fit.
set(CORVALIND_PCH_core <QtCore/QString> <QtCore/QDateTime> <QtCore/QObject> <nlohmann/json.hpp> <vector> <optional>
    <string> <qcoro/qcorotask.h>)
set(CORVALIND_PCH_core_DEPS Qt6::Core nlohmann_json::nlohmann_json QCoro6::Core)
set(CORVALIND_PCH_widgets ${CORVALIND_PCH_core} <QtWidgets/QWidget>)
set(CORVALIND_PCH_widgets_DEPS ${CORVALIND_PCH_core_DEPS} Qt6::Widgets)

# corvalind_add_pch_hosts() — the libraries that build the shared headers; called once before the layers.
function(corvalind_add_pch_hosts)
  foreach(kind core widgets)
    add_library(corvalind_pch_${kind} STATIC ${CMAKE_SOURCE_DIR}/cmake/pch_host.cpp)
    target_link_libraries(corvalind_pch_${kind} PRIVATE ${CORVALIND_PCH_${kind}_DEPS})
    corvalind_apply_common(corvalind_pch_${kind})
    target_precompile_headers(corvalind_pch_${kind} PRIVATE ${CORVALIND_PCH_${kind}})
  endforeach()
endfunction()

# corvalind_add_library(<name> SOURCES ... [DEPS ...] [PCH core|widgets])
# A static library; DEPS are linked publicly. PCH names the shared header it compiles with (core by default;
# widgets for libraries of screens).
function(corvalind_add_library name)
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  corvalind_apply_common(${name})
  if(NOT ARG_PCH)
    set(ARG_PCH core)
  endif()
  if(NOT TARGET corvalind_pch_${ARG_PCH})
    message(FATAL_ERROR "${name}: no shared precompiled header of the kind '${ARG_PCH}' (core or widgets)")
  endif()
  target_precompile_headers(${name} REUSE_FROM corvalind_pch_${ARG_PCH})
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

# corvalind_add_test(<name> LABELS ... SOURCES ... [DEPS ...] [TIMEOUT s] [NO_PCH] [SHARDS n])
# One GoogleTest binary per area, registered in CTest with its labels; widgets run offscreen.
# NO_PCH is for binaries built with other code-generation flags (sanitizers), which cannot use the shared header;
# their unity batches keep the headers' cost small without one.
# SHARDS n registers the binary as n CTest entries <name>_shard_<i> that each run every n-th test case
# (GoogleTest's own sharding): a suite of minutes then no longer decides alone how long the whole run takes.
function(corvalind_add_test name)
  cmake_parse_arguments(ARG "NO_PCH" "TIMEOUT;SHARDS" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} corvalind_test_main)
  corvalind_apply_test_flags(${name})
  if(NOT ARG_NO_PCH)
    target_precompile_headers(${name} REUSE_FROM corvalind_test_pch)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  corvalind_sanitized_run(environment ARG_TIMEOUT)
  if(NOT ARG_SHARDS OR CORVALIND_ASAN)
    _corvalind_register_test(${name} ${name} "${environment}")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    _corvalind_register_test(${name}_shard_${index} ${name}
      "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()

# corvalind_sanitized_run(<environment variable> <timeout variable>) — in the sanitizer build, a test's process
# stops at the first fault and gets three times the time: sanitized code runs several times slower.
macro(corvalind_sanitized_run environment_var timeout_var)
  if(CORVALIND_ASAN)
    list(APPEND ${environment_var} "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1" "UBSAN_OPTIONS=print_stacktrace=1")
    math(EXPR ${timeout_var} "${${timeout_var}} * 3")
  endif()
endmacro()

# One CTest entry running <binary> with the caller's labels, timeout and environment (ARG_* of the caller).
macro(_corvalind_register_test test_name binary environment)
  add_test(NAME ${test_name} COMMAND ${binary})
  set_tests_properties(${test_name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${environment}")
  if("${binary}" IN_LIST CORVALIND_LONG_SUITES)
    set_tests_properties(${test_name} PROPERTIES COST ${CORVALIND_LONG_SUITE_COST})
  endif()
endmacro()

# A fresh build folder has no record of how long each suite took, and CTest then starts them in the order they
# were declared: a suite of a minute or two that starts last keeps the whole run waiting. These start first (the
# kiosk's browser suite, declared with add_test, takes the same cost where it is declared; the runs of a suite on
# PostgreSQL take it by their own name). The day walks start before them all (CORVALIND_WALK_COST): each needs two
# processors at once, which CTest finds free only at the start, since it gives every processor that frees up to
# the next suite of one; started among the last, they kept the whole run waiting for a minute and a half.
set(CORVALIND_LONG_SUITES pdf_paper_tests add_job_screen_tests add_job_tests kiosk_screen_tests kiosk_bloc_tests
    app_tests server_import_run_tests server_chain_tests server_flood_tests server_tests_postgres
    deep_pages_tests_postgres)
set(CORVALIND_LONG_SUITE_COST 1000)
set(CORVALIND_WALK_COST 2000)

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

# corvalind_add_test_selection(<name> TEST <binary target> FILTER <gtest filter> LABELS ...)
# Runs the selected tests of a binary once more under labels of their own, so that one concern that spans the
# areas runs alone (`ctest -L exposure`). A filter that selects no test fails instead of passing empty. Give only
# the concern's label: the binary runs under its area's label already, and scripts/test-asan takes the names of
# the tests with an area's label for targets.
function(corvalind_add_test_selection name)
  cmake_parse_arguments(ARG "" "TEST;FILTER" "LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${ARG_TEST} "--gtest_filter=${ARG_FILTER}")
  set_tests_properties(${name} PROPERTIES
    LABELS "${ARG_LABELS}"
    TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [1-9][0-9]* test"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

# corvalind_add_bench(<name> SOURCES ... [DEPS ...])
function(corvalind_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/bench)
  corvalind_apply_common(${name})
  add_dependencies(benchmarks ${name})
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
      PCH core)
    list(APPEND screens_deps corvalind_feature_${feature}_blocs)
  endif()
  if(${feature}_screens_sources)
    corvalind_add_library(corvalind_feature_${feature}_screens
      SOURCES ${${feature}_screens_sources}
      DEPS corvalind_feature_shell_blocs corvalind_components corvalind_widgets corvalind_pdf_api Qt6::Widgets
           QCoro6::Core ${screens_deps}
      PCH widgets)
  endif()
endfunction()

# Sources compiled alone instead of in a unity batch: their file-local names (constants and helpers in anonymous
# namespaces) repeat those of a source of the same target, or (storage_places_page.cpp) g++ 12 reports a
# maybe-uninitialised std::optional<QString> move only when inlining across the batch. Paths from the source root.
set(CORVALIND_UNITY_ALONE
  server/admin/shop_move.cpp
  server/functions/accounting_tokens/accounting_tokens.cpp
  server/functions/back_office/customer_actions.cpp
  server/functions/back_office/job_booking_actions.cpp
  server/functions/back_office/kiosk_actions.cpp
  server/functions/data_migration/data_migration.cpp
  server/functions/outside_repairer/outside_repairer.cpp
  server/http/http_server.cpp
  src/app/pages/storage_places_page.cpp
  src/app/routes/partner_route.cpp
  src/components/custom_text_field.cpp
  src/features/customers/screens/customers_screen.cpp
  src/features/inventory/screens/parts_screen.cpp
  src/features/invoices/dialogs/position/invoice_position_dialog.cpp
  src/features/invoices/dialogs/position/invoice_position_serial_dialog.cpp
  src/features/invoices/screens/editor/invoice_positions_view.cpp
  src/features/job_editor/blocs/add_job/add_job_estimates.cpp
  src/features/job_editor/dialogs/delivery_note/third_party_dialog.cpp
  src/features/job_editor/dialogs/invoice_selection/invoice_selection_dialog.cpp
  src/features/job_editor/dialogs/kva/kva_dialog.cpp
  src/features/job_editor/dialogs/kva/kva_select_option_dialog.cpp
  src/features/job_editor/dialogs/kva/kva_selection_dialog.cpp
  src/features/job_editor/dialogs/loaner/loaner_dialog.cpp
  src/features/job_editor/dialogs/tracking/tracking_dialog.cpp
  src/features/job_editor/screens/add_job/add_job_screen.cpp
  src/features/jobs/dialogs/filter_status_dialog.cpp
  src/features/maintenance/screens/maintenances_screen.cpp
  src/repositories/job_repository/job_save_pipeline.cpp
  src/repositories/migration_repository/appwrite_migration_repository.cpp
  src/repositories/part_repository/individual_parts.cpp
  src/web/kiosk/kiosk_pages.cpp
  tests/app/home_screen_test.cpp
  tests/appwrite/query_contract_test.cpp
  tests/bloc/bloc_test.cpp
  tests/features/devices/add_device_screen_test.cpp
  tests/features/invoices/invoice_entry_rules_test.cpp
  tests/repositories/invoice_recalculation_test.cpp
  tests/repositories/invoice_repository_test.cpp
  tests/repositories/job_record_test.cpp
  tests/repositories/storage_place_repository_test.cpp
  tests/repositories/store_record_test.cpp
  tests/web/outside_estimates_test.cpp
)

# Every directory of the build, the top one first.
function(corvalind_build_directories out_var)
  set(directories ${CMAKE_SOURCE_DIR})
  set(queue ${CMAKE_SOURCE_DIR})
  while(queue)
    list(POP_FRONT queue directory)
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${children})
    list(APPEND queue ${children})
  endwhile()
  set(${out_var} ${directories} PARENT_SCOPE)
endfunction()

# Marks CORVALIND_UNITY_ALONE in every directory (a source's properties belong to the directory of its target).
function(corvalind_keep_sources_out_of_unity_batches directories)
  set(files "")
  foreach(path IN LISTS CORVALIND_UNITY_ALONE)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "CORVALIND_UNITY_ALONE names ${path}, which does not exist")
    endif()
    list(APPEND files ${CMAKE_SOURCE_DIR}/${path})
  endforeach()
  if(files)
    set_source_files_properties(${files} DIRECTORY ${directories} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# Whether moc has work in a target: a class for it in one of its sources or in the header beside a source (the
# files AUTOMOC reads), or a source that includes its moc output itself.
function(corvalind_target_needs_moc target out_var)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(candidates "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    list(APPEND candidates ${source})
    if(source MATCHES "^(.*)\\.(cpp|cxx|cc)$")
      list(APPEND candidates ${CMAKE_MATCH_1}.h ${CMAKE_MATCH_1}.hpp ${CMAKE_MATCH_1}_p.h)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  foreach(file IN LISTS candidates)
    if(EXISTS ${file} AND NOT IS_DIRECTORY ${file})
      file(STRINGS ${file} hits LIMIT_COUNT 1
           REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#include [\"<](moc_[^\">]*|[^\">]*\\.moc)[\">]")
      if(hits)
        set(${out_var} ON PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out_var} OFF PARENT_SCOPE)
endfunction()

# Most targets have nothing for moc; their moc step and the compile of its empty output cost a few seconds each,
# for over two hundred targets.
function(corvalind_skip_moc_where_unused directories)
  foreach(directory IN LISTS directories)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(automoc ${target} AUTOMOC)
      if(NOT automoc OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
        continue()
      endif()
      corvalind_target_needs_moc(${target} needs_moc)
      if(NOT needs_moc)
        set_target_properties(${target} PROPERTIES AUTOMOC OFF)
      endif()
    endforeach()
  endforeach()
endfunction()

# Deferred to the end of the top-level CMakeLists.txt, when every target and its sources are known.
function(corvalind_finish_targets)
  corvalind_build_directories(directories)
  if(CORVALIND_UNITY)
    corvalind_keep_sources_out_of_unity_batches("${directories}")
  endif()
  corvalind_skip_moc_where_unused("${directories}")
endfunction()

# corvalind_runs_server_program(<target>) — a test or benchmark that starts the server program as a process of its
# own: it is built first, and its path is CORVALIND_SERVER_EXE.
function(corvalind_runs_server_program target)
  add_dependencies(${target} corvalind-server)
  target_compile_definitions(${target} PRIVATE CORVALIND_SERVER_EXE="$<TARGET_FILE:corvalind-server>")
endfunction()
