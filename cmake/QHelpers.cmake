# Helpers shared by every folder of the suite.

# Test programs (their own sources, not the libraries they test) are built for
# a quick build in an optimised build: with -O2 -g a gtest-heavy source takes
# three times as long to compile, and its debug info swells every link. Line
# tables stay, so a failing test still shows file and line. Set it empty
# (-DQ_TEST_CXX_FLAGS=) to build the tests like the rest.
# Without debug info (Q_DEBUG_INFO=OFF) the tests go without line tables too.
# With Q_TEST_CLANG the test programs' sources are compiled by clang without
# optimisation, two to three times as quick as gcc's -Og; the libraries and
# programs under test stay as configured. For a build made once (the test
# script's); clang reads the precompiled headers it made itself.
option(Q_TEST_CLANG "Compile the test programs' sources with clang" OFF)
if(Q_TEST_CLANG)
  find_program(Q_TEST_CLANG_CXX NAMES clang++ REQUIRED)
  set(Q_TEST_OPT -O0)
else()
  set(Q_TEST_OPT -Og)
endif()
if(Q_DEBUG_INFO)
  set(Q_TEST_DEFAULT_FLAGS "${Q_TEST_OPT};-g1")
else()
  set(Q_TEST_DEFAULT_FLAGS "${Q_TEST_OPT};-g0")
endif()
set(Q_TEST_CXX_FLAGS "${Q_TEST_DEFAULT_FLAGS}" CACHE STRING
  "Compile options for test program sources in RelWithDebInfo and Release builds")

function(q_test_compile_options target)
  # Marks the target as compiled like a test (the paint program's
  # precompiled headers come in two sets: one per set of options).
  set_property(TARGET ${target} PROPERTY Q_TEST_OPTIONS ON)
  if(Q_TEST_CLANG)
    set(cache -)
    if(CCACHE_PROGRAM)
      set(cache ${CCACHE_PROGRAM})
    endif()
    set(launcher ${Q_SOURCE_ROOT}/cmake/test-cxx ${Q_TEST_CLANG_CXX} ${cache})
    if(CCACHE_PROGRAM)
      list(PREPEND launcher ${Q_ENV_PROGRAM}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
    endif()
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${launcher})
  endif()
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
  if(Q_TEST_BATCH)
    # By its path: the program there may be a link to the shared program of
    # its folder (q_batch_folder_tests).
    add_test(NAME ${T_NAME} COMMAND ${CMAKE_BINARY_DIR}/tests/${T_NAME} --gtest_brief=1)
    set_property(DIRECTORY APPEND PROPERTY Q_BATCH_TESTS ${T_NAME})
    get_property(deferred DIRECTORY PROPERTY Q_BATCH_DEFERRED)
    if(NOT deferred)
      set_property(DIRECTORY PROPERTY Q_BATCH_DEFERRED ON)
      # At the end of the folder: after what its CMakeLists.txt does to the
      # test programs once they are made.
      cmake_language(DEFER CALL q_batch_folder_tests)
    endif()
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "Q_RUN_DIR=${Q_RUN_DIR};Q_TESTDATA_DIR=${Q_TESTDATA_DIR};Q_SOURCE_DIR=${CMAKE_SOURCE_DIR};Q_BUILD_DIR=${CMAKE_BINARY_DIR};Q_PYTHON=${Q_PYTHON};${T_ENV}")
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  foreach(entry ${Q_TEST_COSTS})
    if(entry MATCHES "^${T_NAME}=([0-9]+)$")
      set_tests_properties(${T_NAME} PROPERTIES COST ${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# Shared test programs (Q_TEST_BATCH=ON): the test programs of a folder that
# are compiled and linked alike are built as one program, their sources in
# unity batches: the test headers are compiled and the libraries linked once
# for the group instead of once for each program. Each keeps its test: build/tests/<name> is a link to the shared
# program, whose main (tests/support/qtest_batch_main.cpp) runs only the
# tests of that program's own sources. A program keeps its own build when its
# sources define main() or a global test environment, or share a source with
# another program of the group, or when cmake/test-batch-skip.txt lists it.
set(Q_BATCH_KEY_PROPERTIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
  COMPILE_FLAGS LINK_LIBRARIES LINK_OPTIONS LINK_FLAGS LINK_DIRECTORIES LINK_DEPENDS
  PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM Q_NO_TEST_PCH Q_TEST_OPTIONS
  AUTOMOC AUTOUIC AUTORCC POSITION_INDEPENDENT_CODE CXX_STANDARD CXX_EXTENSIONS
  CXX_VISIBILITY_PRESET INTERPROCEDURAL_OPTIMIZATION LINKER_LANGUAGE UNITY_BUILD
  OUTPUT_NAME RUNTIME_OUTPUT_DIRECTORY LINK_LIBRARY_OVERRIDE LINK_INTERFACE_MULTIPLICITY
  CXX_COMPILER_LAUNCHER)

# Called at the end of a folder that made test programs with q_add_test.
function(q_batch_folder_tests)
  get_property(tests DIRECTORY PROPERTY Q_BATCH_TESTS)
  set(skip_file ${Q_SOURCE_ROOT}/cmake/test-batch-skip.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${skip_file})
  file(STRINGS ${skip_file} skip_list REGEX "^[^#]")
  set(keys)
  foreach(test ${tests})
    if(test IN_LIST skip_list)
      continue()
    endif()
    get_target_property(source_dir ${test} SOURCE_DIR)
    get_target_property(sources ${test} SOURCES)
    set(own)
    set(alone OFF)
    foreach(source ${sources})
      if(source MATCHES "\\$<")
        set(alone ON)
        break()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE full)
      list(APPEND own ${full})
      # A program of its own: its own main, or a global environment that
      # would be set up for every program of the group.
      if(full MATCHES "\\.(cpp|cc|cxx|c)$" AND EXISTS ${full})
        file(STRINGS ${full} found REGEX "int main\\(|AddGlobalTestEnvironment" LIMIT_COUNT 1)
        if(found)
          set(alone ON)
          break()
        endif()
      endif()
    endforeach()
    if(alone)
      continue()
    endif()
    set(key)
    foreach(prop ${Q_BATCH_KEY_PROPERTIES})
      get_target_property(value ${test} ${prop})
      string(APPEND key "${prop}=${value}|")
    endforeach()
    # (Keys hold ";" and may be long: the groups keep their hashes.)
    string(MD5 key "${key}")
    # The first group of the same key that shares no source with this one.
    set(index 0)
    set(placed OFF)
    foreach(k ${keys})
      if(k STREQUAL key)
        get_property(taken DIRECTORY PROPERTY Q_BATCH_GROUP_${index}_SOURCES)
        set(shared OFF)
        foreach(s ${own})
          if(s IN_LIST taken)
            set(shared ON)
            break()
          endif()
        endforeach()
        if(NOT shared)
          set(placed ON)
          break()
        endif()
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    if(NOT placed)
      list(APPEND keys ${key})
    endif()
    set_property(DIRECTORY APPEND PROPERTY Q_BATCH_GROUP_${index}_MEMBERS ${test})
    set_property(DIRECTORY APPEND PROPERTY Q_BATCH_GROUP_${index}_SOURCES ${own})
  endforeach()
  set(index 0)
  foreach(k ${keys})
    get_property(members DIRECTORY PROPERTY Q_BATCH_GROUP_${index}_MEMBERS)
    list(LENGTH members count)
    if(count GREATER 1)
      q_batch_make_program("${members}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# For each of `sources`, apart_<MD5 of its path> in the caller: the sources
# that cmake/test-batch-apart.txt keeps out of its unity batch.
function(q_batch_apart sources)
  set(apart_file ${Q_SOURCE_ROOT}/cmake/test-batch-apart.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${apart_file})
  file(STRINGS ${apart_file} lines REGEX "^[^#]")
  set(keys)
  foreach(line ${lines})
    string(REGEX MATCHALL "[^ \t]+" pair "${line}")
    list(LENGTH pair length)
    if(NOT length EQUAL 2)
      message(FATAL_ERROR "${apart_file}: two sources a line, not \"${line}\"")
    endif()
    list(GET pair 0 a)
    list(GET pair 1 b)
    if(b MATCHES "\\.h$")
      set(swap ${a})
      set(a ${b})
      set(b ${swap})
    endif()
    set(as ${Q_SOURCE_ROOT}/${a})
    if(a MATCHES "\\.h$")
      # A header: every source of the program that includes it.
      cmake_path(GET a FILENAME header)
      string(REPLACE "." "\\." header "${header}")
      set(as)
      foreach(source ${sources})
        if(EXISTS ${source})
          file(STRINGS ${source} found REGEX "#include \"([^\"]*/)?${header}\"" LIMIT_COUNT 1)
          if(found)
            list(APPEND as ${source})
          endif()
        endif()
      endforeach()
    endif()
    string(MD5 kb "${Q_SOURCE_ROOT}/${b}")
    list(APPEND keys ${kb})
    foreach(one ${as})
      string(MD5 ka "${one}")
      list(APPEND keys ${ka})
      list(APPEND apart_${ka} "${Q_SOURCE_ROOT}/${b}")
      list(APPEND apart_${kb} "${one}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES keys)
  foreach(key ${keys})
    set(apart_${key} "${apart_${key}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The first of the batches `prefix`_0 .. `prefix`_(count - 1) that has fewer
# than `batch_size` sources and holds neither `source` nor one kept apart from
# it (q_batch_apart), into `result`; a new empty batch (and `count` one more)
# when none has room. A macro: the batches are the caller's variables.
macro(q_batch_first_fit source prefix count batch_size result)
  string(MD5 _q_fit_key "${source}")
  set(${result} 0)
  while(TRUE)
    if(${result} EQUAL ${count})
      math(EXPR ${count} "${${count}} + 1")
      set(${prefix}_${${result}})
    endif()
    list(LENGTH ${prefix}_${${result}} _q_fit_size)
    set(_q_fit_clash OFF)
    if("${source}" IN_LIST ${prefix}_${${result}})
      set(_q_fit_clash ON)
    endif()
    foreach(_q_fit_other ${apart_${_q_fit_key}})
      if(_q_fit_other IN_LIST ${prefix}_${${result}})
        set(_q_fit_clash ON)
        break()
      endif()
    endforeach()
    if(NOT _q_fit_clash AND _q_fit_size LESS ${batch_size})
      break()
    endif()
    math(EXPR ${result} "${${result}} + 1")
  endwhile()
endmacro()

# The shared program's sources in unity batches of Q_UNITY_BATCH, two
# sources that cmake/test-batch-apart.txt keeps apart never in one batch (a
# header there stands for the sources that include it).
function(q_batch_unity_groups name sources)
  q_batch_apart("${sources}")
  set(batch_size ${Q_UNITY_BATCH})
  if(NOT batch_size)
    set(batch_size 12)
  endif()
  set_property(TARGET ${name} PROPERTY UNITY_BUILD_MODE GROUP)
  set(count 0)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    # A source in two shared programs of the folder keeps the batch it was
    # given first (its batch-mates there were checked against it).
    get_source_file_property(given ${source} UNITY_GROUP)
    if(given)
      continue()
    endif()
    q_batch_first_fit(${source} group count ${batch_size} group)
    list(APPEND group_${group} ${source})
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${name}_${group})
  endforeach()
endfunction()

# The shared program `name` stands for each of `members`: it waits for what
# they wait for, and tests/<member> is a link to it (the member's own program
# is no longer built with the rest; it still can be, by its name, beside the
# link).
function(q_batch_link_members name members)
  foreach(member ${members})
    get_target_property(deps ${member} MANUALLY_ADDED_DEPENDENCIES)
    if(deps)
      add_dependencies(${name} ${deps})
    endif()
    set_target_properties(${member} PROPERTIES EXCLUDE_FROM_ALL ON OUTPUT_NAME ${member}.alone)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E create_symlink ${name} ${CMAKE_BINARY_DIR}/tests/${member})
  endforeach()
endfunction()

# One program for the test programs `members` (compiled and linked alike).
function(q_batch_make_program members)
  list(GET members 0 first)
  set(name qbatch_${first})
  get_target_property(source_dir ${first} SOURCE_DIR)
  set(all_sources)
  set(table "")
  foreach(member ${members})
    get_target_property(sources ${member} SOURCES)
    string(APPEND table "    \"${member}\",\n")
    foreach(source ${sources})
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE full)
      list(APPEND all_sources ${full})
      string(REPLACE "\\" "\\\\" quoted "${full}")
      string(REPLACE "\"" "\\\"" quoted "${quoted}")
      string(APPEND table "    \"${quoted}\",\n")
    endforeach()
    string(APPEND table "    nullptr,\n")
  endforeach()
  set(table_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_table.cpp)
  file(CONFIGURE OUTPUT ${table_source} CONTENT
"// Generated: which test program is made of which sources.
extern const char *const qBatchBuildDir;
extern const char *const qBatchTable[];
const char *const qBatchBuildDir = \"${CMAKE_BINARY_DIR}\";
// Each program's name, its sources, a null; a null after the last.
const char *const qBatchTable[] = {
${table}    nullptr,
};
" @ONLY)
  set_source_files_properties(${table_source} PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  add_executable(${name} ${all_sources} ${table_source})
  q_batch_unity_groups(${name} "${all_sources}")
  foreach(prop ${Q_BATCH_KEY_PROPERTIES})
    get_target_property(value ${first} ${prop})
    if(prop STREQUAL "OUTPUT_NAME" OR prop STREQUAL "LINK_LIBRARIES")
      continue()
    endif()
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${name} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  get_target_property(libs ${first} LINK_LIBRARIES)
  list(REMOVE_ITEM libs GTest::gtest_main)
  set_property(TARGET ${name} PROPERTY LINK_LIBRARIES "${libs}")
  target_link_libraries(${name} PRIVATE qtest_batch_main)
  q_batch_link_members(${name} "${members}")
endfunction()

# q_add_fuzz(NAME name SOURCES ... LIBS ... [CORPUS dir])
# The sources define LLVMFuzzerTestOneInput. With FUZZ=ON a libFuzzer program
# fuzz_<name> is built; always, a replay test runs the checked-in corpus (and
# fails when the replay leaves a file behind). With Q_TEST_BATCH=ON the
# replays of a folder that are built alike share one program
# (q_batch_folder_replays).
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
      if(Q_TEST_BATCH)
        # The same driver for the shared replay programs: it picks the entry
        # by the name it is started as.
        add_library(qtest_fuzz_replay_batch_main OBJECT ${Q_SOURCE_ROOT}/tests/support/fuzz_replay_main.cpp)
        target_link_libraries(qtest_fuzz_replay_batch_main PRIVATE qtest_support)
        target_compile_definitions(qtest_fuzz_replay_batch_main PRIVATE Q_REPLAY_TABLE)
        q_test_compile_options(qtest_fuzz_replay_batch_main)
        set_property(TARGET qtest_fuzz_replay_batch_main PROPERTY Q_NO_TEST_PCH ON)
      endif()
    endif()
    add_executable(replay_${F_NAME} ${F_SOURCES})
    set_target_properties(replay_${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(replay_${F_NAME} PRIVATE ${F_LIBS} qtest_support qtest_fuzz_replay_main)
    q_test_compile_options(replay_${F_NAME})
    # No GoogleTest in a replay: the tests' precompiled headers (which the
    # fuzz builds compile without) would cost each of its sources more than
    # the source itself.
    set_property(TARGET replay_${F_NAME} PROPERTY Q_NO_TEST_PCH ON)
    if(Q_TEST_BATCH)
      # By its path: the program there may be a link to the shared replay
      # program of its folder.
      set(program ${CMAKE_BINARY_DIR}/tests/replay_${F_NAME})
      set_property(DIRECTORY APPEND PROPERTY Q_BATCH_REPLAYS replay_${F_NAME})
      get_property(deferred DIRECTORY PROPERTY Q_BATCH_REPLAYS_DEFERRED)
      if(NOT deferred)
        set_property(DIRECTORY PROPERTY Q_BATCH_REPLAYS_DEFERRED ON)
        # At the end of the folder: after the compile definitions its
        # CMakeLists.txt gives the replays.
        cmake_language(DEFER CALL q_batch_folder_replays)
      endif()
    else()
      set(program $<TARGET_FILE:replay_${F_NAME}>)
    endif()
    # In a private /tmp where the system allows it: a replay leaves no file.
    add_test(NAME replay_${F_NAME} COMMAND ${Q_SOURCE_ROOT}/tests/support/replay-isolated.sh
      ${program} ${F_CORPUS})
    set_tests_properties(replay_${F_NAME} PROPERTIES LABELS fuzz-smoke TIMEOUT 600
      ENVIRONMENT "Q_RUN_DIR=${Q_RUN_DIR};Q_TESTDATA_DIR=${Q_TESTDATA_DIR}")
  endif()
endfunction()

# Shared replay programs (Q_TEST_BATCH=ON): the replays of a folder that are
# compiled and linked alike but for their compile definitions are built as
# one program. Each fuzz source is compiled in a generated source that gives
# it its replay's own definitions and renames its LLVMFuzzerTestOneInput to
# an entry of its own; several such sources make one unity batch (never the
# same fuzz source twice, nor two that cmake/test-batch-apart.txt keeps
# apart). build/tests/replay_<name> is a link to the shared program, whose
# main (tests/support/fuzz_replay_main.cpp) runs that replay's entry. A
# replay of several sources, or with definitions only known at generation,
# keeps its own program.
set(Q_BATCH_REPLAY_KEY_PROPERTIES INCLUDE_DIRECTORIES COMPILE_OPTIONS COMPILE_FEATURES COMPILE_FLAGS
  LINK_LIBRARIES LINK_OPTIONS LINK_FLAGS LINK_DIRECTORIES LINK_DEPENDS Q_NO_TEST_PCH Q_TEST_OPTIONS
  POSITION_INDEPENDENT_CODE CXX_STANDARD CXX_EXTENSIONS CXX_VISIBILITY_PRESET INTERPROCEDURAL_OPTIMIZATION
  LINKER_LANGUAGE UNITY_BUILD OUTPUT_NAME RUNTIME_OUTPUT_DIRECTORY LINK_LIBRARY_OVERRIDE
  LINK_INTERFACE_MULTIPLICITY CXX_COMPILER_LAUNCHER)

# Called at the end of a folder that made replays with q_add_fuzz.
function(q_batch_folder_replays)
  get_property(replays DIRECTORY PROPERTY Q_BATCH_REPLAYS)
  set(keys)
  foreach(replay ${replays})
    get_target_property(sources ${replay} SOURCES)
    get_target_property(definitions ${replay} COMPILE_DEFINITIONS)
    list(LENGTH sources count)
    if(NOT count EQUAL 1 OR sources MATCHES "\\$<" OR definitions MATCHES "\\$<")
      continue()
    endif()
    set(key)
    foreach(prop ${Q_BATCH_REPLAY_KEY_PROPERTIES})
      get_target_property(value ${replay} ${prop})
      string(APPEND key "${prop}=${value}|")
    endforeach()
    string(MD5 key "${key}")
    list(FIND keys ${key} index)
    if(index EQUAL -1)
      list(LENGTH keys index)
      list(APPEND keys ${key})
    endif()
    set_property(DIRECTORY APPEND PROPERTY Q_BATCH_REPLAY_GROUP_${index} ${replay})
  endforeach()
  set(index 0)
  foreach(k ${keys})
    get_property(members DIRECTORY PROPERTY Q_BATCH_REPLAY_GROUP_${index})
    list(LENGTH members count)
    if(count GREATER 1)
      q_batch_make_replay_program("${members}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# One program for the replays `members` (compiled and linked alike but for
# their compile definitions).
function(q_batch_make_replay_program members)
  list(GET members 0 first)
  set(name qreplays_${first})
  get_target_property(source_dir ${first} SOURCE_DIR)
  # The definitions every member has go to the program; the others to the
  # member's own generated source.
  get_target_property(common ${first} COMPILE_DEFINITIONS)
  if(NOT common)
    set(common)
  endif()
  foreach(member ${members})
    get_target_property(definitions ${member} COMPILE_DEFINITIONS)
    if(NOT definitions)
      set(definitions)
    endif()
    set(kept)
    foreach(d ${common})
      if(d IN_LIST definitions)
        list(APPEND kept ${d})
      endif()
    endforeach()
    set(common ${kept})
  endforeach()
  set(fuzz_sources)
  foreach(member ${members})
    get_target_property(source ${member} SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE full)
    set(source_${member} ${full})
    list(APPEND fuzz_sources ${full})
  endforeach()
  q_batch_apart("${fuzz_sources}")
  get_target_property(unity ${first} UNITY_BUILD)
  set(batch_size 1)
  if(unity)
    set(batch_size ${Q_UNITY_BATCH})
    if(NOT batch_size)
      set(batch_size 12)
    endif()
  endif()
  # Each member to the first batch that has room, holds no other replay of
  # the same fuzz source and none kept apart from it.
  set(count 0)
  set(declarations "")
  set(entries "")
  foreach(member ${members})
    set(source ${source_${member}})
    set(before ${count})
    q_batch_first_fit(${source} batch count ${batch_size} batch)
    if(batch EQUAL before)
      set(text_${batch} "// Generated: fuzz sources of the replays of ${name}, each with its own entry.\n")
    endif()
    list(APPEND batch_${batch} ${source})
    string(MAKE_C_IDENTIFIER "qReplayEntry_${member}" entry)
    get_target_property(definitions ${member} COMPILE_DEFINITIONS)
    if(NOT definitions)
      set(definitions)
    endif()
    set(defines "")
    set(undefines "")
    foreach(d ${definitions})
      if(d IN_LIST common)
        continue()
      endif()
      if(d MATCHES "^([A-Za-z_][A-Za-z0-9_]*)=(.*)$")
        string(APPEND defines "#undef ${CMAKE_MATCH_1}\n#define ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
        string(APPEND undefines "#undef ${CMAKE_MATCH_1}\n")
      else()
        string(APPEND defines "#undef ${d}\n#define ${d} 1\n")
        string(APPEND undefines "#undef ${d}\n")
      endif()
    endforeach()
    string(REPLACE "\\" "\\\\" quoted "${source}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(APPEND text_${batch} "\n// ${member}\n${defines}#define LLVMFuzzerTestOneInput ${entry}\n"
      "#include \"${quoted}\"\n#undef LLVMFuzzerTestOneInput\n${undefines}")
    string(APPEND declarations "extern \"C\" int ${entry}(const uint8_t *data, size_t size);\n")
    string(APPEND entries "    {\"${member}\", ${entry}},\n")
  endforeach()
  set(generated)
  set(batch 0)
  while(batch LESS count)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_${batch}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${text_${batch}}" @ONLY)
    list(APPEND generated ${file})
    math(EXPR batch "${batch} + 1")
  endwhile()
  set(table_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_table.cpp)
  file(CONFIGURE OUTPUT ${table_source} CONTENT
"// Generated: the replays built into ${name} and their entries.
#include <cstddef>
#include <cstdint>

${declarations}
struct QReplayEntry {
    const char *name;
    int (*entry)(const uint8_t *data, size_t size);
};
extern const QReplayEntry qReplayTable[];
// Each replay's name and entry; a null name after the last.
const QReplayEntry qReplayTable[] = {
${entries}    {nullptr, nullptr},
};
" @ONLY)
  set_source_files_properties(${generated} ${table_source} PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  add_executable(${name} ${generated} ${table_source})
  foreach(prop ${Q_BATCH_REPLAY_KEY_PROPERTIES})
    get_target_property(value ${first} ${prop})
    if(prop STREQUAL "OUTPUT_NAME" OR prop STREQUAL "LINK_LIBRARIES" OR prop STREQUAL "UNITY_BUILD")
      continue()
    endif()
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${name} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  set_property(TARGET ${name} PROPERTY COMPILE_DEFINITIONS "${common}")
  get_target_property(libs ${first} LINK_LIBRARIES)
  list(TRANSFORM libs REPLACE "^qtest_fuzz_replay_main$" qtest_fuzz_replay_batch_main)
  set_property(TARGET ${name} PROPERTY LINK_LIBRARIES "${libs}")
  q_batch_link_members(${name} "${members}")
endfunction()

# q_add_bench(NAME name SOURCES ... LIBS ...): a Google Benchmark program (BENCH=ON).
function(q_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT BENCH)
    return()
  endif()
  add_executable(bench_${B_NAME} ${B_SOURCES})
  # Q_BENCH: the benchmarks' precompiled headers (the top CMakeLists.txt).
  set_target_properties(bench_${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench Q_BENCH ON)
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  # qbench.h: the side-by-side figures and their goals.
  target_include_directories(bench_${B_NAME} PRIVATE ${Q_SOURCE_ROOT}/tests/support)
endfunction()
