# Included by cpack: the Debian package's Depends and Recommends, from what
# dpkg-shlibdeps finds the files linked against. The programs' libraries
# are needed; what only the GDAL plugin adds (GDAL) is recommended, so that
# the programs install without it and mapgen import says what to add.
# MAP2DMF_PROGRAMS and MAP2DMF_PLUGIN are set by the file that includes
# this one, written by packaging/CMakeLists.txt.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(MAP2DMF_SHLIBDEPS dpkg-shlibdeps REQUIRED)
set(scratch "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${scratch}")
# dpkg-shlibdeps reads the source package's control file; an empty one does.
file(WRITE "${scratch}/debian/control" "")
set(arguments -O)
foreach(program IN LISTS MAP2DMF_PROGRAMS)
  list(APPEND arguments "-e${program}")
endforeach()
list(APPEND arguments -dRecommends "-e${MAP2DMF_PLUGIN}")
execute_process(COMMAND ${MAP2DMF_SHLIBDEPS} ${arguments} WORKING_DIRECTORY "${scratch}"
                OUTPUT_VARIABLE substitutions RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed: ${errors}")
endif()
# Lines of "shlibs:Depends=..." and "shlibs:Recommends=..."; a library the
# programs need is never recommended as well.
foreach(field Depends Recommends)
  string(REGEX MATCH "shlibs:${field}=([^\n]*)" found "${substitutions}")
  string(TOUPPER "${field}" upper)
  set(CPACK_DEBIAN_PACKAGE_${upper} "${CMAKE_MATCH_1}")
endforeach()
