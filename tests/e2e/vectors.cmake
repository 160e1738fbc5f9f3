# Recorded streams of modes 0 to 5 replayed headless: each snapshot must equal its expected picture.
add_executable(quorvix_vector_tests ${CMAKE_CURRENT_LIST_DIR}/vectors/VectorReplayTest.cpp)
target_link_libraries(quorvix_vector_tests PRIVATE quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_vector_tests PROPERTIES LABELS e2e)
