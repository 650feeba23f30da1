# GoogleTest built with the cross toolchain, and the one way tests are declared.
include(GoogleTest)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# ov_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [NEEDS_DISPLAY] [NEEDS_BUNDLE])
#   NEEDS_DISPLAY: the tests talk to the X display through Wine (label "display").
#   NEEDS_BUNDLE:  the tests use the assembled bundle in ${CMAKE_BINARY_DIR}/bundle
#                  (label "process"); building the test builds the bundle first.
# Tests see OV_SOURCE_DIR and OV_BUILD_DIR (Linux paths; Wine maps / to Z:\).
function(ov_add_gtest name)
  cmake_parse_arguments(T "NEEDS_DISPLAY;NEEDS_BUNDLE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    OV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    OV_BUILD_DIR="${CMAKE_BINARY_DIR}")
  set(labels unit)
  if(T_NEEDS_DISPLAY)
    set(labels display)
  endif()
  if(T_NEEDS_BUNDLE)
    add_dependencies(${name} bundle)
    list(APPEND labels process)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
