# --video through the program, read back with Debian's ffprobe and ffmpeg: unpaced runs of modes
# 0, 3 and 6 into each container, named pipes on paced runs, a run ended by SIGINT, the refused
# names and files, and the snapshot's pixel aspect.
add_executable(quorvix_video_run_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/video/VideoRunTest.cpp)
target_link_libraries(quorvix_video_run_e2e_tests PRIVATE quorvix_video_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_video_run_e2e_tests TEST_LIST quorvix_video_run_tests PROPERTIES LABELS e2e TIMEOUT 300)
# They also run under ThreadSanitizer (label tsan): the writer thread beside the main thread and
# mode 6's workers. A discovered test takes one label, so a script that CTest reads after the
# discovered list gives them both. Not the two paced pipes whose counts hold only while the
# encoder keeps up with 25 frames a second, which it does not at the sanitizer's pace: a pipe
# then gets repeats that fill the lost time, counted as frames written.
# In the sanitizer's own build each runs alone: beside the other tests its encoder falls behind
# the frames, and a run that drops them or a signal that comes early is another run than the
# test's.
if(QUORVIX_TSAN)
  set(video_run_alone "RUN_SERIAL TRUE")
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/video_run_labels.cmake "
foreach(test IN LISTS quorvix_video_run_tests)
  if(test MATCHES \"^PacedPipe\\\\.ReaderThat(Stops|GoesAway)\")
    continue()
  endif()
  set_tests_properties(\${test} PROPERTIES LABELS \"e2e;tsan\" ${video_run_alone})
endforeach()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/video_run_labels.cmake)
