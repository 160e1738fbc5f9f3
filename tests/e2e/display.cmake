# The display end to end: which backend a run gets (window, or headless with its one-line
# notice) and that the snapshot it leaves is the decoded picture either way.
add_executable(quorvix_display_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/display/DisplayRunTest.cpp)
target_link_libraries(quorvix_display_e2e_tests PRIVATE quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_display_e2e_tests PROPERTIES LABELS e2e TIMEOUT 120)
