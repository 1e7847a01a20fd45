# Fails when a file of a library includes a header that is neither its
# library's own nor one of a library below it, or a test header. Run by the
# build (cmake/WexmoorLibraries.cmake) with -DLAYOUT=<the library's lists>
# -DCHECKED=<the file to touch when every include is in order>.
cmake_minimum_required(VERSION 3.25)
include(${LAYOUT})

set(faults "")
foreach(file IN LISTS FILES)
  file(READ ${file} text)
  # One element a line; the characters a list treats as its own are of no
  # account in an include line.
  string(REPLACE ";" " " text "${text}")
  string(REPLACE "[" " " text "${text}")
  string(REPLACE "]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  get_filename_component(folder ${file} DIRECTORY)
  file(RELATIVE_PATH shown ${SOURCE_ROOT}/.. ${file})
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(written ${CMAKE_MATCH_1})
    # Where the compiler finds it: beside the file first, then from src/.
    if(EXISTS ${folder}/${written})
      get_filename_component(found ${folder}/${written} ABSOLUTE)
      file(RELATIVE_PATH header ${SOURCE_ROOT} ${found})
    else()
      set(header ${written})
    endif()
    if(header MATCHES "_testing\\.h$" OR header MATCHES "^helpers/")
      string(APPEND faults "${shown}:${number}: error: includes ${written}, a test header; "
                           "no library of the program may include one\n")
    elseif(header MATCHES "^\\.\\./")
      string(APPEND faults "${shown}:${number}: error: includes ${written}, which is not "
                           "the program's: a library includes only headers under src/\n")
    elseif(NOT header IN_LIST ALLOWED AND header IN_LIST HEADERS)
      list(FIND HEADERS ${header} at)
      list(GET OWNERS ${at} owner)
      if(BELOW)
        string(REPLACE ";" ", " below "${BELOW}")
      else()
        set(below "none")
      endif()
      string(APPEND faults "${shown}:${number}: error: includes ${written}, a header of "
                           "${owner}; ${LIBRARY} includes only its own and those of the "
                           "libraries below it (${below})\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
file(TOUCH ${CHECKED})
