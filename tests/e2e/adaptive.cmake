# The adaptive live picture end to end: its figures on the virtual grabber, in the process
# (tour/LiveRun), and runs of the whole program with --adaptive.
add_executable(quorvix_adaptive_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/adaptive/AdaptiveFiguresTest.cpp)
target_link_libraries(quorvix_adaptive_e2e_tests PRIVATE quorvix_tour GTest::gtest_main)
gtest_discover_tests(quorvix_adaptive_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300 DISCOVERY_TIMEOUT 60)
add_executable(quorvix_adaptive_run_tests ${CMAKE_CURRENT_LIST_DIR}/adaptive/AdaptiveRunTest.cpp)
target_link_libraries(quorvix_adaptive_run_tests PRIVATE quorvix_testsupport GTest::gtest_main)
set(adaptive_tsan_runs AdaptiveRun.TheSamePictureThreadedWithoutThreadsAndOnThePlainPath)
gtest_discover_tests(quorvix_adaptive_run_tests TEST_FILTER "-${adaptive_tsan_runs}" PROPERTIES LABELS e2e TIMEOUT 600)
# The threaded run makes the ThreadSanitizer step too (a discovered test carries one label).
add_test(NAME ${adaptive_tsan_runs} COMMAND quorvix_adaptive_run_tests --gtest_filter=${adaptive_tsan_runs})
set_tests_properties(${adaptive_tsan_runs} PROPERTIES LABELS "e2e;tsan" TIMEOUT 600)
