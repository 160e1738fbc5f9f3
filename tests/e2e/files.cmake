# The files a run keeps: each row a run of the whole program and the state it must leave its
# files in (the replayed and older files untouched unless replacing them was asked for,
# recordings ending on a whole buffer, videos readable to their last whole frame under their
# names, snapshots whole or the old one kept, standard output holding only the data).
add_executable(quorvix_files_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/files/RunFileStateTest.cpp)
target_link_libraries(quorvix_files_e2e_tests PRIVATE quorvix_video_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_files_e2e_tests PROPERTIES LABELS e2e TIMEOUT 120)
