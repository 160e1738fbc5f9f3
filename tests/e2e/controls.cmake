# The picture settings changed while a run goes on, in-process on the recorded streams: the
# renderer given new settings draws, once the mode's picture time has passed, what a renderer
# started with them draws, pixel for pixel.
add_executable(quorvix_live_settings_tests ${CMAKE_CURRENT_LIST_DIR}/controls/LiveSettingsTest.cpp)
target_link_libraries(quorvix_live_settings_tests PRIVATE quorvix_app quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_live_settings_tests PROPERTIES LABELS e2e)
