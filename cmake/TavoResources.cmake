# tavo_add_resource(TARGET_NAME SOURCE OUTPUT)
#
# Compiles the resource source SOURCE (relative to the current source
# directory) into the resource file OUTPUT (relative to the current binary
# directory) with tavo_rescomp whenever the source or the compiler changes.
# TARGET_NAME names a custom target, built by default, that others can
# depend on.
function(tavo_add_resource TARGET_NAME SOURCE OUTPUT)
  get_filename_component(_src "${SOURCE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(_out "${OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(_out_dir "${_out}" DIRECTORY)
  add_custom_command(
    OUTPUT "${_out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_out_dir}"
    COMMAND tavo_rescomp "${_src}" "${_out}"
    DEPENDS "${_src}" tavo_rescomp
    COMMENT "Compiling resources ${SOURCE}"
    VERBATIM)
  add_custom_target(${TARGET_NAME} ALL DEPENDS "${_out}")
endfunction()
