# The .cpp files of a folder that this platform builds: a file named
# posix_*.cpp is built on POSIX hosts only, windows_*.cpp on Windows only,
# so that one interface (a header without prefix) has one implementation
# per platform and no source needs an #ifdef to choose. A file named
# gdal_*.cpp is GDAL's side of an interface: it goes into the GDAL plugin
# (map2dmf_gdal_sources), never into the folder's library.
function(map2dmf_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/gdal_[^/]*\\.cpp$")
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "/posix_[^/]*\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "/windows_[^/]*\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(map2dmf_gdal_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/gdal_*.cpp")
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

# map2dmf_record_layer_graph(FILE FIXTURES targets...)
# Writes FILE once the whole project is configured: every target the
# project builds, with its sources and the targets it links. The layering
# test reads it, so the link graph is the one statement of which folder may
# use which. FIXTURES are the targets every test may build its fixtures with.
function(map2dmf_record_layer_graph file)
  cmake_parse_arguments(ARG "" "" "FIXTURES" ${ARGN})
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${PROJECT_SOURCE_DIR}]==]
    CALL map2dmf_write_layer_graph [==[${file}]==] [==[${ARG_FIXTURES}]==])")
endfunction()

function(map2dmf_targets_below out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    map2dmf_targets_below(below ${subdirectory})
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(map2dmf_write_layer_graph file fixtures)
  set(text "source_dir ${PROJECT_SOURCE_DIR}\nbuild_dir ${PROJECT_BINARY_DIR}\n")
  string(APPEND text "generator ${CMAKE_GENERATOR}\nmake_program ${CMAKE_MAKE_PROGRAM}\n")
  string(APPEND text "compiler ${CMAKE_CXX_COMPILER}\n")
  foreach(fixture ${fixtures})
    string(APPEND text "fixture ${fixture}\n")
  endforeach()
  map2dmf_targets_below(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    string(APPEND text "target ${target}\n")
    get_target_property(directory ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(source ${sources})
      if(NOT source MATCHES "^\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} NORMALIZE)
        string(APPEND text "source ${source}\n")
      endif()
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link ${links})
      if(TARGET "${link}")
        string(APPEND text "link ${link}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
