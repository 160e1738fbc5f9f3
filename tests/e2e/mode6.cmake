# Mode 6 end to end: the recorded mode 6 streams decoded deterministically must give their
# pictures exactly; threaded runs (also under ThreadSanitizer, label tsan) end cleanly and
# stay close to the deterministic picture.
add_executable(quorvix_mode6_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/mode6/Mode6RunTest.cpp)
target_link_libraries(quorvix_mode6_e2e_tests PRIVATE quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_mode6_e2e_tests TEST_FILTER "Mode6Threaded*"
                     PROPERTIES LABELS "e2e;tsan" TIMEOUT 600)
gtest_discover_tests(quorvix_mode6_e2e_tests TEST_FILTER "-Mode6Threaded*"
                     PROPERTIES LABELS e2e TIMEOUT 600)
