# One X server (Xvfb) per test run for the GUI tests.
#
#   include(${CMAKE_SOURCE_DIR}/cmake/QXvfb.cmake)
#   q_xvfb_fixture()                       # once per build tree; harmless to repeat
#   q_add_test(NAME my_gui_test ... LIBS qtest_xvfb LABELS gui
#              FIXTURES xvfb ENV ${Q_XVFB_ENV})
#
# The fixture's setup test starts Xvfb on a free display number and writes the
# display into a state file; tests call qtest::useFixtureDisplay() (qxvfb.h),
# which sets DISPLAY from it, and the cleanup test stops the server (or, when a
# run ends without it, a watchdog as soon as ctest is gone). Tests
# that need a server of their own (another depth, no MIT-SHM) use
# qtest::XvfbServer; tests that find windows by name, click by position, move
# the focus or own the clipboard call qtest::useOwnDisplay() instead of the
# fixture, need neither FIXTURES nor ENV, and run beside the others.
set(Q_XVFB_STATE ${CMAKE_BINARY_DIR}/xvfb-fixture.state)
set(Q_XVFB_ENV "Q_XVFB_STATE=${Q_XVFB_STATE}")
include_guard(GLOBAL)

function(q_xvfb_fixture)
  get_property(done GLOBAL PROPERTY Q_XVFB_FIXTURE_DONE)
  if(NOT BUILD_TESTING OR done)
    return()
  endif()
  set_property(GLOBAL PROPERTY Q_XVFB_FIXTURE_DONE TRUE)
  if(NOT TARGET qtest_xvfb)
    find_package(X11 REQUIRED)
    find_package(ZLIB REQUIRED)
    add_library(qtest_xvfb STATIC ${CMAKE_SOURCE_DIR}/tests/support/qxvfb.cpp)
    target_include_directories(qtest_xvfb PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
    target_include_directories(qtest_xvfb PRIVATE ${X11_INCLUDE_DIR})
    target_link_libraries(qtest_xvfb PUBLIC qtest_support ${X11_X11_LIB} PRIVATE ZLIB::ZLIB)
  endif()
  add_test(NAME xvfb_start COMMAND ${CMAKE_SOURCE_DIR}/tests/support/xvfb-fixture.sh start ${Q_XVFB_STATE})
  add_test(NAME xvfb_stop COMMAND ${CMAKE_SOURCE_DIR}/tests/support/xvfb-fixture.sh stop ${Q_XVFB_STATE})
  set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP xvfb LABELS gui TIMEOUT 60)
  set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb LABELS gui TIMEOUT 60)
  # No server is left behind by a run stopped at its first failure, a killed
  # run or a killed test.
  add_test(NAME xvfb_fixture_check COMMAND ${CMAKE_SOURCE_DIR}/tests/support/xvfb-fixture-check.sh
    ${CMAKE_SOURCE_DIR}/tests/support/xvfb-fixture.sh)
  set_tests_properties(xvfb_fixture_check PROPERTIES LABELS gui TIMEOUT 120)
  q_add_test(NAME qxvfb_tests SOURCES ${CMAKE_SOURCE_DIR}/tests/support/qxvfb_tests.cpp LIBS qtest_xvfb
    LABELS gui TIMEOUT 120)
endfunction()
