# The picture settings changed while a run goes on, in-process on the recorded streams: the
# renderer given new settings draws, once the mode's picture time has passed, what a renderer
# started with them draws, pixel for pixel; mode 6 with its workers close by PSNR, also under
# ThreadSanitizer (label tsan, added by itself: a discovered test carries one label).
add_executable(quorvix_live_settings_tests ${CMAKE_CURRENT_LIST_DIR}/controls/LiveSettingsTest.cpp)
target_link_libraries(quorvix_live_settings_tests PRIVATE quorvix_app quorvix_testsupport GTest::gtest_main)
gtest_discover_tests(quorvix_live_settings_tests TEST_FILTER "-LiveSettingsThreaded.*" PROPERTIES LABELS e2e)
add_test(NAME LiveSettingsThreaded.ModeSix
         COMMAND quorvix_live_settings_tests --gtest_filter=LiveSettingsThreaded.*)
set_tests_properties(LiveSettingsThreaded.ModeSix PROPERTIES LABELS "e2e;tsan" TIMEOUT 600)
