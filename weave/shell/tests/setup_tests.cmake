# Tests of the setup file, the units and the main window's start state.
q_add_test(NAME quillo_setupfile_tests SOURCES setupfile_tests.cpp LIBS quillo_logic)
q_add_test(NAME quillo_units_tests SOURCES units_tests.cpp LIBS quillo_logic)
q_add_test(NAME quillo_startstate_tests SOURCES startstate_tests.cpp LIBS quillo_logic)
q_add_test(NAME quillo_setup_gui_tests SOURCES setup_gui_tests.cpp LIBS qtest_xvfb X11 LABELS gui
  FIXTURES xvfb ENV ${Q_XVFB_ENV} TIMEOUT 120)
add_dependencies(quillo_setup_gui_tests quillo)
# It looks for quillo's main window by name: no other quillo on the display meanwhile.
set_tests_properties(quillo_setup_gui_tests PROPERTIES RUN_SERIAL TRUE)
q_add_test(NAME quillo_setup_widget_tests SOURCES setup_widget_tests.cpp LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,quillo_services> qtest_xvfb LABELS gui
  FIXTURES xvfb ENV ${Q_XVFB_ENV})
# Its windows must not cover the windows other GUI tests click into.
set_tests_properties(quillo_setup_widget_tests PROPERTIES RUN_SERIAL TRUE)
# quillo's start-up tests click and close windows by position and time: they
# too run alone, so that no other GUI test's windows get in the way.
set_tests_properties(quillo_gui_tests PROPERTIES RUN_SERIAL TRUE)
q_add_test(NAME quillo_setup_spin_tests SOURCES setup_spin_tests.cpp LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,quillo_services> qtest_xvfb LABELS gui
  FIXTURES xvfb ENV ${Q_XVFB_ENV})
set_tests_properties(quillo_setup_spin_tests PROPERTIES RUN_SERIAL TRUE)
