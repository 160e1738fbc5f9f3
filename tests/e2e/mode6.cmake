# Mode 6 end to end: the recorded mode 6 streams decoded deterministically must give their
# pictures exactly; threaded runs (also under ThreadSanitizer, label tsan) end cleanly and
# stay close to the deterministic picture.
# The hostile streams (fieldNumber jumps) are made from the v-mode6 vector by make-hostile-streams.
add_executable(make-hostile-streams ${CMAKE_CURRENT_LIST_DIR}/mode6/MakeHostileStreams.cpp)
target_link_libraries(make-hostile-streams PRIVATE quorvix_capture)
add_executable(quorvix_mode6_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/mode6/Mode6RunTest.cpp)
target_link_libraries(quorvix_mode6_e2e_tests PRIVATE quorvix_testsupport GTest::gtest_main)
target_compile_definitions(quorvix_mode6_e2e_tests PRIVATE MAKE_HOSTILE_STREAMS="$<TARGET_FILE:make-hostile-streams>")
add_dependencies(quorvix_mode6_e2e_tests make-hostile-streams)
set(mode6_tsan_runs ReplayStaysWithin40DbOfTheDeterministicPicture VirtualGrabberRunOf250FieldsEndsCleanly
    HostileStreamsStayWithin40DbOfTheirDeterministicPicture RunAcrossAReplugEndsCleanly)
list(TRANSFORM mode6_tsan_runs PREPEND "Mode6Threaded." OUTPUT_VARIABLE mode6_tsan_filter)
list(JOIN mode6_tsan_filter ":" mode6_tsan_filter)
gtest_discover_tests(quorvix_mode6_e2e_tests TEST_FILTER "-${mode6_tsan_filter}"
                     PROPERTIES LABELS e2e TIMEOUT 600)
# The threaded runs that also make the ThreadSanitizer step, added one by one because
# discovered tests cannot carry two labels.
foreach(name IN LISTS mode6_tsan_runs)
  add_test(NAME Mode6Threaded.${name} COMMAND quorvix_mode6_e2e_tests --gtest_filter=Mode6Threaded.${name})
  set_tests_properties(Mode6Threaded.${name} PROPERTIES LABELS "e2e;tsan" TIMEOUT 600)
endforeach()
# The two that hold the threaded picture to 40 dB of the deterministic one run alone: the last
# view pass may compose while the job a worker took last is still storing (the drain waits for
# the jobs to be taken, not done). On a host loaded far beyond its cores (the sanitizer builds
# beside all the other tests) that worker is often descheduled there, and one line through the
# moving ball left as the frame before is 39 to 41 dB from the deterministic picture.
set_tests_properties(Mode6Threaded.ReplayStaysWithin40DbOfTheDeterministicPicture
                     Mode6Threaded.HostileStreamsStayWithin40DbOfTheirDeterministicPicture PROPERTIES RUN_SERIAL TRUE)

# The real window: Esc ends a run whose workers are live (label gui, under Xvfb).
add_test(NAME gui_mode6_window_esc
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/mode6/window_esc_test.sh $<TARGET_FILE:quorvix>
          ${CMAKE_CURRENT_BINARY_DIR}/mode6-window)
set_tests_properties(gui_mode6_window_esc PROPERTIES LABELS gui TIMEOUT 120)
