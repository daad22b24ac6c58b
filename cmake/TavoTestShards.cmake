# How test binaries become CTest entries.
#
# By default every test case is an entry of its own, so `ctest -R NAME`
# runs one case and a failure names it. A whole run (CI) can instead start
# each binary once per shard: starting a test binary, above all an
# instrumented one, costs more than most of its cases, and a whole run of
# about 1,800 cases would start the binaries about 1,800 times.
set(TAVO_TEST_SHARDS 0 CACHE STRING
  "Run each test binary as this many shards (0: one CTest entry per test case)")

# tavo_add_gtests(TARGET [LONG]): registers TARGET's test cases with CTest.
# LONG: its shards take far longer than the others' and start first, so
# that a parallel run does not end on one of them alone.
function(tavo_add_gtests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "LONG" "" "")
  if(TAVO_TEST_SHARDS GREATER 0)
    math(EXPR last "${TAVO_TEST_SHARDS} - 1")
    foreach(index RANGE ${last})
      set(name "${target}.shard${index}")
      add_test(NAME ${name} COMMAND ${target})
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "GTEST_TOTAL_SHARDS=${TAVO_TEST_SHARDS};GTEST_SHARD_INDEX=${index}")
      if(arg_LONG)
        set_tests_properties(${name} PROPERTIES COST 100)
      endif()
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
