# Runs tests of one binary with HOME and the temporary folder pointing at empty canary folders, and fails when
# the run leaves anything there: a test that writes into the real home (a CSV export into Downloads), or a test
# process that does not remove its own folders when it ends.
#   cmake -DTEST_COMMAND=<binary> -DTEST_FILTER=<gtest filter> -DCANARY=<folder> -P CheckPrivateHome.cmake
foreach(argument TEST_COMMAND TEST_FILTER CANARY)
  if(NOT ${argument})
    message(FATAL_ERROR "${argument} is missing")
  endif()
endforeach()

file(REMOVE_RECURSE "${CANARY}")
file(MAKE_DIRECTORY "${CANARY}/home" "${CANARY}/tmp")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${CANARY}/home" "TMPDIR=${CANARY}/tmp" --unset=XDG_CONFIG_HOME
          --unset=XDG_DATA_HOME --unset=XDG_CACHE_HOME --unset=XDG_STATE_HOME --unset=XDG_RUNTIME_DIR
          --unset=XDG_DOWNLOAD_DIR
          "${TEST_COMMAND}" "--gtest_filter=${TEST_FILTER}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the tests failed (${result})")
endif()
# A filter that selects nothing would pass without having written anything.
if(NOT output MATCHES "\\[  PASSED  \\] [1-9][0-9]* test")
  message(FATAL_ERROR "the filter '${TEST_FILTER}' ran no test")
endif()

file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${CANARY}" "${CANARY}/home/*" "${CANARY}/tmp/*")
if(left)
  list(JOIN left "\n  " listed)
  message(FATAL_ERROR "the test run left files in the home or the temporary folder it was started with:\n  ${listed}")
endif()
file(REMOVE_RECURSE "${CANARY}")
