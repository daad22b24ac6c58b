# Test files cost far more to compile than to run, and most of that cost is
# the test framework's templates, instantiated again in every file. A whole
# build (CI) compiles them in batches instead: each batch is one translation
# unit that includes its files, each inside a namespace of its own so that
# their file-local names cannot meet. The files' #include lines come first,
# at file scope, so every header is read once and outside those namespaces.
#
# Editing one file recompiles its batch, so day-to-day builds keep one
# translation unit per file.
option(TAVO_BATCH_TESTS "Compile test files in batches (faster whole builds, slower edits)" OFF)

# tavo_batch_test_sources(TARGET SIZE): batches TARGET's *_test.cc sources,
# SIZE files to a batch.
function(tavo_batch_test_sources target size)
  if(NOT TAVO_BATCH_TESTS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(kept "")
  set(tests "")
  foreach(source IN LISTS sources)
    if(source MATCHES "_test\\.cc$")
      get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
      list(APPEND tests "${path}")
    else()
      list(APPEND kept "${source}")
    endif()
  endforeach()

  set(batches "")
  set(index 0)
  list(LENGTH tests count)
  while(index LESS count)
    math(EXPR batch "${index} / ${size}")
    set(includes "")
    set(bodies "")
    set(preamble "")
    foreach(offset RANGE 1 ${size})
      if(index GREATER_EQUAL count)
        break()
      endif()
      list(GET tests ${index} path)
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
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
      math(EXPR index "${index} + 1")
    endforeach()
    list(REMOVE_DUPLICATES includes)
    list(JOIN includes "\n" includes)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${batch}.cc")
    file(CONFIGURE OUTPUT "${out}" CONTENT "// Generated: a batch of test files.\n${includes}\n${preamble}${bodies}"
         @ONLY)
    list(APPEND batches "${out}")
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()
