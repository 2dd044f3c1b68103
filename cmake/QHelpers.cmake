# Helpers shared by every folder of the suite.

# Test programs (their own sources, not the libraries they test) are built for
# a quick build in an optimised build: with -O2 -g a gtest-heavy source takes
# three times as long to compile, and its debug info swells every link. Line
# tables stay, so a failing test still shows file and line. Set it empty
# (-DQ_TEST_CXX_FLAGS=) to build the tests like the rest.
# Without debug info (Q_DEBUG_INFO=OFF) the tests go without line tables too.
if(Q_DEBUG_INFO)
  set(Q_TEST_DEFAULT_FLAGS "-Og;-g1")
else()
  set(Q_TEST_DEFAULT_FLAGS "-Og;-g0")
endif()
set(Q_TEST_CXX_FLAGS "${Q_TEST_DEFAULT_FLAGS}" CACHE STRING
  "Compile options for test program sources in RelWithDebInfo and Release builds")

function(q_test_compile_options target)
  # Marks the target as compiled like a test (the paint program's
  # precompiled headers come in two sets: one per set of options).
  set_property(TARGET ${target} PROPERTY Q_TEST_OPTIONS ON)
  if(Q_TEST_CXX_FLAGS)
    target_compile_options(${target} PRIVATE
      "$<$<OR:$<CONFIG:RelWithDebInfo>,$<CONFIG:Release>>:${Q_TEST_CXX_FLAGS}>")
  endif()
  # Programs only: the linker script that leaves out the debug name index.
  get_target_property(type ${target} TYPE)
  if(Q_TEST_LINK_SCRIPT AND type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE "LINKER:-T,${Q_TEST_LINK_SCRIPT}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${Q_TEST_LINK_SCRIPT})
  endif()
endfunction()

# The longest tests, with their seconds in a full parallel run (round
# figures): in a build that has no timings of its own yet (a fresh clone),
# ctest starts them first instead of in the order of the folders, so that
# none of them is left running alone at the end. Later runs go by the
# timings ctest keeps in the build.
# (A folder may set a test's COST itself, as pictol's walk does.)
set(Q_TEST_COSTS
  fabric_file_tests=150 quillo_window_sizes_gui_tests=145 fabric_foreign_tests=130
  mantel_menu_walk_gui_tests=110 quillo_menu_walk_gui_tests=100 quillo_gui_tests=100
  mantel_textures_gui_tests=95 fabric_save_formats_tests=80 print_helpers=80 mantel_gui_tests=75)

# q_add_test(NAME name SOURCES ... [LIBS ...] [LABELS unit|gui|tools|net] [ENV ...] [FIXTURES ...] [TIMEOUT s])
# One GoogleTest program, registered with CTest as one test.
function(q_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;FIXTURES" ${ARGN})
  if(NOT BUILD_TESTING)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} qtest_support GTest::gtest GTest::gtest_main)
  q_test_compile_options(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "Q_RUN_DIR=${Q_RUN_DIR};Q_TESTDATA_DIR=${Q_TESTDATA_DIR};Q_SOURCE_DIR=${CMAKE_SOURCE_DIR};Q_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  foreach(entry ${Q_TEST_COSTS})
    if(entry MATCHES "^${T_NAME}=([0-9]+)$")
      set_tests_properties(${T_NAME} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# q_add_fuzz(NAME name SOURCES ... LIBS ... [CORPUS dir])
# The sources define LLVMFuzzerTestOneInput. With FUZZ=ON a libFuzzer program
# fuzz_<name> is built; always, a replay test runs the checked-in corpus (and
# fails when the replay leaves a file behind).
function(q_add_fuzz)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(FUZZ)
    add_executable(fuzz_${F_NAME} ${F_SOURCES})
    set_target_properties(fuzz_${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
    # "fuzz" builds every libFuzzer program and only what they need.
    if(NOT TARGET fuzz)
      add_custom_target(fuzz)
    endif()
    add_dependencies(fuzz fuzz_${F_NAME})
  endif()
  if(BUILD_TESTING AND F_CORPUS)
    # The replay driver is the same for every target: compiled once.
    if(NOT TARGET qtest_fuzz_replay_main)
      add_library(qtest_fuzz_replay_main OBJECT ${Q_SOURCE_ROOT}/tests/support/fuzz_replay_main.cpp)
      target_link_libraries(qtest_fuzz_replay_main PRIVATE qtest_support)
      q_test_compile_options(qtest_fuzz_replay_main)
      set_property(TARGET qtest_fuzz_replay_main PROPERTY Q_NO_TEST_PCH ON)
    endif()
    add_executable(replay_${F_NAME} ${F_SOURCES})
    set_target_properties(replay_${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(replay_${F_NAME} PRIVATE ${F_LIBS} qtest_support qtest_fuzz_replay_main)
    q_test_compile_options(replay_${F_NAME})
    # No GoogleTest in a replay: the tests' precompiled headers (which the
    # fuzz builds compile without) would cost each of its sources more than
    # the source itself.
    set_property(TARGET replay_${F_NAME} PROPERTY Q_NO_TEST_PCH ON)
    # In a private /tmp where the system allows it: a replay leaves no file.
    add_test(NAME replay_${F_NAME} COMMAND ${Q_SOURCE_ROOT}/tests/support/replay-isolated.sh
      $<TARGET_FILE:replay_${F_NAME}> ${F_CORPUS})
    set_tests_properties(replay_${F_NAME} PROPERTIES LABELS fuzz-smoke TIMEOUT 600
      ENVIRONMENT "Q_RUN_DIR=${Q_RUN_DIR};Q_TESTDATA_DIR=${Q_TESTDATA_DIR}")
  endif()
endfunction()

# q_add_bench(NAME name SOURCES ... LIBS ...): a Google Benchmark program (BENCH=ON).
function(q_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT BENCH)
    return()
  endif()
  add_executable(bench_${B_NAME} ${B_SOURCES})
  set_target_properties(bench_${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  # qbench.h: the side-by-side figures and their goals.
  target_include_directories(bench_${B_NAME} PRIVATE ${Q_SOURCE_ROOT}/tests/support)
endfunction()
