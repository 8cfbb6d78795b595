# Read by ctest after the discovered tests: marks the window host's tests to run alone.
foreach(test IN LISTS platform_tests_TESTS)
  if(test MATCHES "^(EveryEmulator/)?WindowHost")
    set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
