# orvo_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# Builds one Qt Test executable and registers it with CTest. Tests that need the
# private database server carry the label "db"; those that need the web engine "web".
#
# The tests of one folder share one precompiled header (tests/common/TestPch.h):
# parsing Qt's headers is most of a test's compile time. A precompiled header
# serves only compiles with the same macros: Qt's test library defines the
# folder's paths as macros, so there is one per folder; every test links the
# same Qt modules and compiles with -pthread, which some libraries' flags bring
# (it defines _REENTRANT).
set(ORVO_TEST_QT Qt6::Test Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::Network)
function(orvo_test_pch out)
  string(REPLACE "${PROJECT_SOURCE_DIR}" "" rel "${CMAKE_CURRENT_SOURCE_DIR}")
  string(MAKE_C_IDENTIFIER "test_pch${rel}" pch)
  if(NOT TARGET ${pch})
    add_library(${pch} OBJECT ${PROJECT_SOURCE_DIR}/tests/common/TestPch.cpp)
    target_link_libraries(${pch} PRIVATE ${ORVO_TEST_QT})
    target_compile_options(${pch} PRIVATE -pthread)
    target_precompile_headers(${pch} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/TestPch.h)
  endif()
  set(${out} ${pch} PARENT_SCOPE)
endfunction()

function(orvo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${ORVO_TEST_QT} ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  target_compile_options(${T_NAME} PRIVATE -pthread)
  orvo_test_pch(pch)
  target_precompile_headers(${T_NAME} REUSE_FROM ${pch})
  # The tests include their moc output themselves, which leaves the generated
  # collection file empty: loading the precompiled header for it alone would
  # cost seconds per test.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(labels unit ${T_LABELS})
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;ORVO_PAGE_LOAD_TIMEOUT_MS=60000")
  if("web" IN_LIST labels)
    # A page still alive when the application object goes is torn down out of
    # order by the web engine; every window must be gone before that.
    set_tests_properties(${T_NAME} PROPERTIES
      FAIL_REGULAR_EXPRESSION "Release of profile requested but WebEnginePage still not deleted")
  endif()
endfunction()

# orvo_add_fuzz_target(NAME name SOURCES ... [FLAGS ...] [LIBS ...] [DEPENDS ...])
# A libFuzzer target needs clang: it is compiled by its own clang call beside the
# g++ build (the rest of the tree stays g++), and ctest runs it for a few seconds
# over the seed corpus in fuzz/corpus beside the calling CMakeLists.txt (label
# "fuzz"). New inputs go to the build folder; the seeds stay as they are.
# Without clang it is left out with a notice.
find_program(ORVO_CLANGXX NAMES clang++ clang++-14)
function(orvo_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;FLAGS;LIBS;DEPENDS" ${ARGN})
  if(NOT ORVO_CLANGXX)
    message(STATUS "clang++ not found: the fuzz target ${F_NAME} is not built")
    return()
  endif()
  set(out ${ORVO_APP_DIR}/${F_NAME})
  add_custom_command(OUTPUT ${out}
    COMMAND ${ORVO_CLANGXX} -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined ${F_FLAGS}
            ${F_SOURCES} ${F_LIBS} -o ${out}
    DEPENDS ${F_SOURCES} ${F_DEPENDS}
    COMMAND_EXPAND_LISTS VERBATIM
    COMMENT "Building the fuzz target ${F_NAME} with clang")
  add_custom_target(${F_NAME} ALL DEPENDS ${out})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${F_NAME}
           COMMAND ${out} -max_total_time=5 -rss_limit_mb=2048 ${corpus} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus)
  set_tests_properties(${F_NAME} PROPERTIES LABELS "unit;fuzz" TIMEOUT 120)
endfunction()
