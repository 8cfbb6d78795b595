# Warnings for the project's own targets, treated as errors.
function(ploven_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wimplicit-fallthrough -Werror)
  # GCC 12 reports std::string concatenations as overlapping copies at -O3, and the strings of
  # designated initialisers in an array of test cases as maybe uninitialised (known false
  # positives of its restrict and flow analyses), so those two warnings are not made errors.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=maybe-uninitialized)
  endif()
endfunction()

# A library of one folder: every .cpp beside its CMakeLists, headers included as "folder/name.h".
function(ploven_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINK})
  ploven_warnings(${target})
endfunction()
