# The whole program ended from outside: SIGINT, SIGTERM and SIGHUP in the middle of a run
# that records and takes a snapshot.
add_executable(quorvix_signal_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/signals/SignalRunTest.cpp)
target_link_libraries(quorvix_signal_e2e_tests PRIVATE quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_signal_e2e_tests PROPERTIES LABELS e2e)
