# The whole program on the virtual grabber: pictures of every mode against the test card,
# the report's figures, the impairments, and a recorded run replayed.
add_executable(quorvix_sim_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/sim/SimRunTest.cpp)
target_link_libraries(quorvix_sim_e2e_tests PRIVATE quorvix_sim quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_sim_e2e_tests PROPERTIES LABELS e2e)
