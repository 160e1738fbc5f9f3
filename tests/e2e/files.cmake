# The files a run keeps: each row a run of the whole program and the state it must leave its
# files in (the replayed and older files untouched, recordings ending on a whole buffer,
# snapshots whole or the old one kept).
add_executable(quorvix_files_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/files/RunFileStateTest.cpp)
target_link_libraries(quorvix_files_e2e_tests PRIVATE quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_files_e2e_tests PROPERTIES LABELS e2e)
