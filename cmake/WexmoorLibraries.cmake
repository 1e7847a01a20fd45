# The program's libraries, one a stage, and the check that keeps each to its
# own headers and those of the libraries it names as its dependencies.
#
# wexmoor_library(NAME FILES pattern... [DEPENDS library...] [LINKS link item...])
#   A static library of the sources (*.cpp) among the files the patterns match
#   (globs relative to src/), whose headers (*.h) are its own. DEPENDS are the
#   libraries below it, linked in; LINKS, outside libraries it links privately.
#   Files named *_testing.h or *_testing.cpp belong to the tests: no library
#   builds or owns them.
#
# wexmoor_program(NAME FILES pattern... DEPENDS library...)
#   The program, checked as a library is.
#
# wexmoor_sources(VARIABLE library...)
#   The sources of the libraries named, for a build of its own (the fuzz
#   targets, the tests' own build of the reader).
#
# wexmoor_check_layout()
#   Once every library is declared: before a library or the program is
#   compiled, each of its files is checked (cmake/check_layout.cmake) to include
#   only headers of its own and of the libraries below it, as DEPENDS declares
#   them and theirs in turn, and no test header (*_testing.h, helpers/). An
#   include against that flow fails the build and names the header's library.

set_property(GLOBAL PROPERTY WEXMOOR_LIBRARIES "")

function(wexmoor_collect_files name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES")
  set(globs "")
  foreach(pattern IN LISTS arg_FILES)
    list(APPEND globs ${CMAKE_SOURCE_DIR}/src/${pattern})
  endforeach()
  file(GLOB files CONFIGURE_DEPENDS ${globs})
  list(FILTER files EXCLUDE REGEX "_testing\\.(h|cpp)$")
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(headers ${files})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  set_property(GLOBAL PROPERTY WEXMOOR_${name}_FILES ${files})
  set_property(GLOBAL PROPERTY WEXMOOR_${name}_SOURCES ${sources})
  set_property(GLOBAL PROPERTY WEXMOOR_${name}_HEADERS ${headers})
  set_property(GLOBAL APPEND PROPERTY WEXMOOR_LIBRARIES ${name})
  set(${name}_SOURCES ${sources} PARENT_SCOPE)
endfunction()

function(wexmoor_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;DEPENDS;LINKS")
  wexmoor_collect_files(${name} FILES ${arg_FILES})
  set_property(GLOBAL PROPERTY WEXMOOR_${name}_DEPENDS ${arg_DEPENDS})
  add_library(${name} STATIC ${${name}_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE ${arg_LINKS})
endfunction()

function(wexmoor_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FILES;DEPENDS")
  wexmoor_collect_files(${name} FILES ${arg_FILES})
  set_property(GLOBAL PROPERTY WEXMOOR_${name}_DEPENDS ${arg_DEPENDS})
  add_executable(${name} ${${name}_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_DEPENDS})
endfunction()

function(wexmoor_sources variable)
  set(sources "")
  foreach(library IN LISTS ARGN)
    get_property(own GLOBAL PROPERTY WEXMOOR_${library}_SOURCES)
    list(APPEND sources ${own})
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()

# The libraries below `name`: those it depends on, theirs, and so on.
function(wexmoor_libraries_below variable name)
  set(below "")
  get_property(pending GLOBAL PROPERTY WEXMOOR_${name}_DEPENDS)
  while(pending)
    list(POP_FRONT pending library)
    if(NOT library IN_LIST below)
      list(APPEND below ${library})
      get_property(deeper GLOBAL PROPERTY WEXMOOR_${library}_DEPENDS)
      list(APPEND pending ${deeper})
    endif()
  endwhile()
  set(${variable} ${below} PARENT_SCOPE)
endfunction()

function(wexmoor_check_layout)
  get_property(libraries GLOBAL PROPERTY WEXMOOR_LIBRARIES)
  # Every header of the program, with the library it belongs to.
  set(all_headers "")
  set(owners "")
  foreach(library IN LISTS libraries)
    get_property(headers GLOBAL PROPERTY WEXMOOR_${library}_HEADERS)
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${header})
      list(APPEND all_headers ${relative})
      list(APPEND owners ${library})
    endforeach()
  endforeach()
  foreach(library IN LISTS libraries)
    wexmoor_libraries_below(below ${library})
    set(allowed "")
    foreach(owner IN ITEMS ${library} ${below})
      get_property(headers GLOBAL PROPERTY WEXMOOR_${owner}_HEADERS)
      foreach(header IN LISTS headers)
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/src ${header})
        list(APPEND allowed ${relative})
      endforeach()
    endforeach()
    get_property(files GLOBAL PROPERTY WEXMOOR_${library}_FILES)
    set(layout ${CMAKE_BINARY_DIR}/layout/${library}.cmake)
    file(CONFIGURE OUTPUT ${layout} CONTENT [[
set(LIBRARY "@library@")
set(BELOW "@below@")
set(FILES "@files@")
set(ALLOWED "@allowed@")
set(HEADERS "@all_headers@")
set(OWNERS "@owners@")
set(SOURCE_ROOT "@CMAKE_SOURCE_DIR@/src")
]] @ONLY)
    set(checked ${CMAKE_BINARY_DIR}/layout/${library}.checked)
    add_custom_command(OUTPUT ${checked}
      COMMAND ${CMAKE_COMMAND} -DLAYOUT=${layout} -DCHECKED=${checked}
              -P ${CMAKE_SOURCE_DIR}/cmake/check_layout.cmake
      DEPENDS ${files} ${layout} ${CMAKE_SOURCE_DIR}/cmake/check_layout.cmake
      COMMENT "Checking the includes of ${library}"
      VERBATIM)
    add_custom_target(${library}_layout DEPENDS ${checked})
    add_dependencies(${library} ${library}_layout)
  endforeach()
endfunction()
