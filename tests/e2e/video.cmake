# --video through the program, read back with Debian's ffprobe and ffmpeg: unpaced runs of modes
# 0, 3 and 6 into each container, named pipes on paced runs, a run ended by SIGINT, the refused
# names and files, and the snapshot's pixel aspect.
add_executable(quorvix_video_run_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/video/VideoRunTest.cpp)
target_link_libraries(quorvix_video_run_e2e_tests PRIVATE quorvix_video_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_video_run_e2e_tests PROPERTIES LABELS e2e TIMEOUT 300)
