# How every CTest test of the project is registered: with the part of the run
# it belongs to (its label) and a time limit, so that `ctest -L PART` and
# `scripts/test.sh --only PART` find it, a test that hangs fails under its own
# name instead of holding the run, and scripts/test.sh's table charges its
# time to the right line.
#
#   orvex_add_test(NAME name PART part TIMEOUT seconds
#                  [COST n] [LOCKS lock...] COMMAND command [arg...])
#
# PART is one of ORVEX_TEST_PARTS. A part runs as one `ctest -L PART -j N`,
# side by side with the other parts, so a test must share nothing with the
# tests that may run at the same time: a Wine suite that changes its prefix
# runs in a fresh prefix of its own (with-wine.sh --fresh-prefix --template
# ${ORVEX_WINE_TEMPLATE}); one that needs something only one test at a time
# may hold (a machine-wide setting, a fixed port) names it in LOCKS
# (RESOURCE_LOCK), which keeps such tests apart within the part. COST puts a
# long test first, so that it does not start last and end the run late.
set(ORVEX_TEST_PARTS host windows packages fuzz browser)

# The booted Wine prefix that every fresh prefix of a test run is copied from.
set(ORVEX_WINE_TEMPLATE ${CMAKE_BINARY_DIR}/wine-template)

function(orvex_add_test)
  cmake_parse_arguments(ARG "" "NAME;PART;TIMEOUT;COST" "LOCKS;COMMAND" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_COMMAND)
    message(FATAL_ERROR "orvex_add_test needs NAME and COMMAND")
  endif()
  if(NOT ARG_PART IN_LIST ORVEX_TEST_PARTS)
    message(FATAL_ERROR "test ${ARG_NAME}: PART must be one of ${ORVEX_TEST_PARTS}")
  endif()
  if(NOT ARG_TIMEOUT)
    message(FATAL_ERROR "test ${ARG_NAME}: TIMEOUT is required")
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_COMMAND})
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS ${ARG_PART} TIMEOUT ${ARG_TIMEOUT})
  if(ARG_COST)
    set_tests_properties(${ARG_NAME} PROPERTIES COST ${ARG_COST})
  endif()
  if(ARG_LOCKS)
    set_tests_properties(${ARG_NAME} PROPERTIES RESOURCE_LOCK "${ARG_LOCKS}")
  endif()
endfunction()
