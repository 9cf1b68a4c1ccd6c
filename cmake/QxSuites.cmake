# Read by ctest (a test include file of qx_test): names one ctest test per
# GoogleTest suite of a test binary. Every test process pays for the
# sanitizers' start-up and the leak check at exit, about half a second of
# CPU, so a process per suite instead of per test saves most of it.
#
# Set before the include: QX_TEST_BINARY, QX_TEST_DIR (working directory),
# QX_TEST_LABELS.

if(NOT EXISTS "${QX_TEST_BINARY}")
  get_filename_component(missing "${QX_TEST_BINARY}" NAME)
  add_test("${missing}_NOT_BUILT" "${missing}_NOT_BUILT")
  return()
endif()

# Test names carry the binary's name: suites of one name live in several
# binaries, and ctest sets properties by name.
get_filename_component(binary "${QX_TEST_BINARY}" NAME)
string(REGEX REPLACE "_tests$" "" binary "${binary}")

execute_process(COMMAND "${QX_TEST_BINARY}" --gtest_list_tests
  WORKING_DIRECTORY "${QX_TEST_DIR}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  add_test("${binary}_LIST_FAILED" "${QX_TEST_BINARY}" --gtest_list_tests)
  return()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suites stand at the line start ("Suite." or "Prefix/Suite.", maybe
  # followed by a type comment); their tests are indented.
  if(line MATCHES "^([^ #]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    # Disabled suites are children that their parent test starts itself.
    if(suite MATCHES "(^|/)DISABLED_")
      continue()
    endif()
    add_test("${binary}/${suite}" "${QX_TEST_BINARY}" "--gtest_filter=${suite}.*")
    # A suite on a private X display ("...OnX11", "X11...") also carries the
    # label x11, whatever binary it lives in.
    set(labels "${QX_TEST_LABELS}")
    list(FIND labels x11 known)
    if(suite MATCHES "X11" AND known EQUAL -1)
      list(APPEND labels x11)
    endif()
    # A suite counts as skipped only when every test in it skipped: then
    # the summary passed none and the output ends with the skipped list.
    set_tests_properties("${binary}/${suite}" PROPERTIES
      WORKING_DIRECTORY "${QX_TEST_DIR}"
      LABELS "${labels}"
      SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [^\n]*\n(\\[  SKIPPED \\] [^\n]*\n)*$")
  endif()
endforeach()
