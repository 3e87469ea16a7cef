# orvo_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# Builds one Qt Test executable and registers it with CTest. Tests that need the
# private database server carry the label "db"; those that need the web engine "web".
function(orvo_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(labels unit ${T_LABELS})
  if(T_LABELS)
    set(labels ${T_LABELS})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${labels}" TIMEOUT 600
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
  if("web" IN_LIST labels)
    # A page still alive when the application object goes is torn down out of
    # order by the web engine; every window must be gone before that.
    set_tests_properties(${T_NAME} PROPERTIES
      FAIL_REGULAR_EXPRESSION "Release of profile requested but WebEnginePage still not deleted")
  endif()
endfunction()
