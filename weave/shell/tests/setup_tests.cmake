# Tests of the setup file, the units and the main window's start state.
q_add_test(NAME quillo_setupfile_tests SOURCES setupfile_tests.cpp LIBS quillo_logic)
q_add_test(NAME quillo_units_tests SOURCES units_tests.cpp LIBS quillo_logic)
q_add_test(NAME quillo_startstate_tests SOURCES startstate_tests.cpp LIBS quillo_logic)
q_add_test(NAME quillo_setup_gui_tests SOURCES setup_gui_tests.cpp LIBS qtest_xvfb X11 LABELS gui TIMEOUT 120)
add_dependencies(quillo_setup_gui_tests quillo)
q_add_test(NAME quillo_setup_widget_tests SOURCES setup_widget_tests.cpp LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,quillo_services> qtest_xvfb LABELS gui)
q_add_test(NAME quillo_setup_spin_tests SOURCES setup_spin_tests.cpp LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,quillo_services> qtest_xvfb LABELS gui)
