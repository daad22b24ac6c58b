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

  # Which files share a batch is fixed here; what a batch holds is written by
  # the build whenever one of its files changes, so an edit never meets a
  # batch generated from the file as it was.
  set(batches "")
  set(index 0)
  list(LENGTH tests count)
  while(index LESS count)
    math(EXPR batch "${index} / ${size}")
    set(first ${index})
    set(files "")
    foreach(offset RANGE 1 ${size})
      if(index GREATER_EQUAL count)
        break()
      endif()
      list(GET tests ${index} path)
      list(APPEND files "${path}")
      math(EXPR index "${index} + 1")
    endforeach()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${batch}.cc")
    list(JOIN files "|" joined)
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} "-DOUT=${out}" -DFIRST=${first} "-DFILES=${joined}"
              -P ${PROJECT_SOURCE_DIR}/cmake/TavoWriteBatch.cmake
      DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/TavoWriteBatch.cmake
      COMMENT "Batching test files into ${target}_${batch}.cc"
      VERBATIM)
    list(APPEND batches "${out}")
  endwhile()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()
