# How the collection declares its programs.
#
#   collection_program(<name> [OPENMP] [SOURCE <file>] [LINKS <target>...])
#
# declares the program <name> of the current subsystem directory, built from
# <name>/<name>.cpp (or from SOURCE, relative to the subsystem directory), and
# reads its facts from <name>.facts in its source's folder
# (cmake/program_facts.cmake; the format is in cmake/README.md).
# OPENMP switches the compiler's OpenMP support on; without it the directives
# are ignored and _OPENMP is not defined.
#
# These lines are the one list of the collection's programs: the build writes
# them to <build>/collection_programs.txt ("<subsystem>/<name>" a line), which
# a test holds against the tour's table, the subsystems' READMEs and their
# tests. A program's subsystem is the first directory of its path below the
# top of the tree. The programs that only the tests start (tests/fixtures, the planted
# faults of tests/sanitizers) are plain add_executable targets, not
# collection programs, so collection_program refuses to declare one there.

include(${CMAKE_CURRENT_LIST_DIR}/program_facts.cmake)

# Every collection program, for the tests that start them (tests/CMakeLists.txt).
add_custom_target(collection_programs)

# The flags that make string literals come out in Shift_JIS. Only g++ can do
# this: it converts each literal as a whole, so a kanji whose second byte is
# 0x5C ('\') stays one character and never turns into an escape.
function(collection_sjis_texts target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "Shift_JIS texts need g++ (-fexec-charset=CP932); "
                        "configure with COLLECTION_SJIS_TEXTS=OFF for ${CMAKE_CXX_COMPILER_ID}")
  endif()
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=CP932)
endfunction()

# The warnings (and, for MSVC, the UTF-8 sources) every target of the tree gets.
function(collection_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
  endif()
endfunction()

# Settings every target of the collection shares.
function(collection_target_defaults target)
  if(COLLECTION_SJIS_TEXTS)
    collection_sjis_texts(${target})
  endif()
  collection_warnings(${target})
endfunction()

function(collection_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OPENMP" "SOURCE" "LINKS")
  file(RELATIVE_PATH subsystem_path ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" subsystem "${subsystem_path}")
  if(subsystem STREQUAL "" OR subsystem STREQUAL "tests")
    message(FATAL_ERROR "collection_program(${name}) in ${CMAKE_CURRENT_SOURCE_DIR}: collection "
                        "programs live in a subsystem directory; a program only the tests start is a plain add_executable")
  endif()
  set_property(GLOBAL APPEND PROPERTY COLLECTION_PROGRAMS "${subsystem}/${name}")
  if(NOT arg_SOURCE)
    set(arg_SOURCE ${name}/${name}.cpp)
  endif()
  get_filename_component(source_folder ${arg_SOURCE} DIRECTORY)
  collection_read_program_facts(${name} ${subsystem} ${CMAKE_CURRENT_SOURCE_DIR}/${source_folder}/${name}.facts)
  add_executable(${name} ${arg_SOURCE})
  add_dependencies(collection_programs ${name})
  collection_target_defaults(${name})
  target_link_libraries(${name} PRIVATE platform ${arg_LINKS})
  # On Windows: the console shows the program's texts right (platform/windows/console_text.cpp).
  if(TARGET platform_console_texts)
    target_link_libraries(${name} PRIVATE platform_console_texts)
  endif()
  # The Windows zip holds every program (cmake/windows-package.cmake).
  if(WIN32)
    install(TARGETS ${name} RUNTIME DESTINATION .)
  endif()
  if(arg_OPENMP)
    target_link_libraries(${name} PRIVATE OpenMP::OpenMP_CXX)
  endif()
endfunction()

# Writes the list of declared programs once the whole tree has been read;
# the file changes only when the list does.
function(collection_write_program_list)
  get_property(programs GLOBAL PROPERTY COLLECTION_PROGRAMS)
  list(JOIN programs "\n" lines)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/collection_programs.txt CONTENT "${lines}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL collection_write_program_list)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL collection_write_facts)
