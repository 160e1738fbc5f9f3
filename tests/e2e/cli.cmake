# The command line through the program: --version, -h, bad values, ignored adjustments, and
# the snapshot's checks and formats.
add_executable(quorvix_cli_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/cli/CommandLineRunTest.cpp)
target_link_libraries(quorvix_cli_e2e_tests PRIVATE quorvix_testsupport GTest::gtest_main)
target_compile_definitions(quorvix_cli_e2e_tests PRIVATE QUORVIX_VERSION="${PROJECT_VERSION}")
gtest_discover_tests(quorvix_cli_e2e_tests PROPERTIES LABELS e2e)

add_test(NAME run_without_display
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/cli/run_fallback_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:quorvix>
          ${CMAKE_CURRENT_BINARY_DIR}/run-without-display)
set_tests_properties(run_without_display PROPERTIES LABELS e2e TIMEOUT 600)
