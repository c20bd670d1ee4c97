# The .cpp files of a folder that this platform builds: a file named
# posix_*.cpp is built on POSIX hosts only, windows_*.cpp on Windows only,
# so that one interface (a header without prefix) has one implementation
# per platform and no source needs an #ifdef to choose.
function(map2dmf_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/posix_[^/]*\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "/windows_[^/]*\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# map2dmf_library(NAME DIR [DEPS libs...])
# A static library of every .cpp in DIR, so that adding a component never
# means editing a shared list. DEPS says what the folder may use; linking
# is the only way its code reaches another folder's.
function(map2dmf_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  map2dmf_sources(sources ${dir})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# map2dmf_test(NAME DIR DEPS libs...): one GoogleTest executable per folder.
function(map2dmf_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  map2dmf_sources(sources ${dir})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(CMAKE_CROSSCOMPILING)
    # One CTest test per executable, run through MAP2DMF_TEST_RUNNER (wine
    # for the Windows build): discovering every case would start each one
    # more time at every build.
    add_test(NAME ${name} COMMAND ${MAP2DMF_TEST_RUNNER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT 300 ${MAP2DMF_TEST_RUNNER_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
