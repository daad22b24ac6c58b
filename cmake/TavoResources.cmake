# tavo_add_resource(TARGET_NAME SOURCE OUTPUT [MORE_SOURCES...])
#
# Compiles the resource source SOURCE, and any further sources after OUTPUT
# (all relative to the current source directory), into the one resource
# file OUTPUT (relative to the current binary directory) with tavo_rescomp
# whenever a source or the compiler changes. TARGET_NAME names a custom
# target, built by default, that others can depend on. "--texts TABLE" before
# a source compiles that source with the translated dialog texts of TABLE.
function(tavo_add_resource TARGET_NAME SOURCE OUTPUT)
  set(_args "")
  set(_srcs "")
  foreach(_s IN ITEMS "${SOURCE}" ${ARGN})
    if(_s STREQUAL "--texts")
      list(APPEND _args "${_s}")
      continue()
    endif()
    get_filename_component(_abs "${_s}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND _args "${_abs}")
    list(APPEND _srcs "${_abs}")
  endforeach()
  get_filename_component(_out "${OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(_out_dir "${_out}" DIRECTORY)
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_out_dir}"
    COMMAND tavo_rescomp ${_args} "${_out}"
    DEPENDS ${_srcs} tavo_rescomp
    COMMENT "Compiling resources ${SOURCE}"
    VERBATIM)
  add_custom_target(${TARGET_NAME} ALL DEPENDS "${_out}")
endfunction()
