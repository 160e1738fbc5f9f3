# The adaptive live picture end to end: its figures on the virtual grabber, in the process
# (tour/LiveRun), and runs of the whole program with --adaptive.
add_executable(quorvix_adaptive_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/adaptive/AdaptiveFiguresTest.cpp)
target_link_libraries(quorvix_adaptive_e2e_tests PRIVATE quorvix_tour GTest::gtest_main)
gtest_discover_tests(quorvix_adaptive_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300 DISCOVERY_TIMEOUT 60)
