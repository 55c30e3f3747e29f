# tablecodes_add_test(NAME SOURCES ... [LIBRARIES ...] [PROGRAMS ...])
#
# Adds a GoogleTest program whose tests ctest finds when it runs them (so a
# cross build discovers them through its emulator at test time). Sources named
# *_posix_test.cc are built only for POSIX systems, *_win32_test.cc only for
# Windows. Each built program in PROGRAMS, run by end-to-end tests, becomes
# the definition <PROGRAM>_PATH (upper case) holding its path as the test
# sees it. Every test sees the test helpers' headers and, through the
# libraries it links, their public headers; one that includes a component's
# private headers links its _internals target (see TablecodesHeaders.cmake).
function(tablecodes_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;PROGRAMS" ${ARGN})
  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    if(source MATCHES "_posix_test\\.cc$" AND WIN32)
      continue()
    endif()
    if(source MATCHES "_win32_test\\.cc$" AND NOT WIN32)
      continue()
    endif()
    list(APPEND sources ${source})
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} tablecore_testing GTest::gtest_main)
  foreach(program IN LISTS ARG_PROGRAMS)
    string(TOUPPER ${program} upper)
    target_compile_definitions(${name} PRIVATE
      ${upper}_PATH="${TABLECODES_HOST_PATH_PREFIX}$<TARGET_FILE:${program}>")
    add_dependencies(${name} ${program})
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()
