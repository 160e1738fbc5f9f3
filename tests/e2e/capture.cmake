# The whole program on the capture side: usage, options and exit status, replays of recorded
# streams, recording, the statistics report, and the libusb link without a device.
add_executable(quorvix_capture_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/capture/CaptureRunTest.cpp)
target_link_libraries(quorvix_capture_e2e_tests PRIVATE quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_capture_e2e_tests PROPERTIES LABELS e2e)
