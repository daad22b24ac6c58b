# Writes one batch of test files (see TavoBatchTests.cmake): run by the build,
# so a batch always holds what its files hold now.
#   cmake -DOUT=FILE -DFIRST=N -DFILES=a.cc|b.cc|... -P TavoWriteBatch.cmake
string(REPLACE "|" ";" files "${FILES}")
set(index ${FIRST})
set(includes "")
set(bodies "")
set(preamble "")
foreach(path IN LISTS files)
  get_filename_component(dir "${path}" DIRECTORY)
  file(STRINGS "${path}" lines REGEX "^#include ")
  foreach(line IN LISTS lines)
    # A header named beside its test file is found from there.
    if(line MATCHES "^#include \"([^\"]+)\"")
      set(beside "${dir}/${CMAKE_MATCH_1}")
      if(EXISTS "${beside}")
        set(line "#include \"${beside}\"")
      endif()
    endif()
    list(APPEND includes "${line}")
  endforeach()
  # A file that reopens a named namespace of a shared header still sees
  # that namespace's names from inside its own batch namespace.
  set(reopened "")
  file(STRINGS "${path}" opened REGEX "^namespace [A-Za-z_][A-Za-z0-9_]* {")
  foreach(line IN LISTS opened)
    string(REGEX REPLACE "^namespace ([A-Za-z0-9_]+) {.*" "\\1" name "${line}")
    string(APPEND preamble "namespace ${name} {}\n")
    string(APPEND reopened "using namespace ::${name};\n")
  endforeach()
  string(APPEND bodies "namespace tavo_batch_${index} {\n${reopened}#include \"${path}\"\n}  // namespace tavo_batch_${index}\n")
  math(EXPR index "${index} + 1")
endforeach()
list(REMOVE_DUPLICATES includes)
list(JOIN includes "\n" includes)
# Rewritten only when it reads differently.
file(CONFIGURE OUTPUT "${OUT}" CONTENT "// Generated: a batch of test files.\n${includes}\n${preamble}${bodies}"
     @ONLY)
