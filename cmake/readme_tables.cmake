# Puts each subsystem's table of programs, as the build wrote it from the
# facts files (<build>/facts/readme/<subsystem>.md), into the subsystem's
# README between its two markers. Run through the build:
#
#   cmake --build build/default --target readme-tables
#
# A README is rewritten only when its table changed.
#   cmake -DFACTS_DIR=<build>/facts -DSOURCE_DIR=<top of the tree> -P cmake/readme_tables.cmake
set(begin_marker "<!-- The table of programs: written from the facts files by the build target readme-tables. -->\n")
set(end_marker "<!-- End of the table of programs. -->\n")
file(READ ${FACTS_DIR}/readme/subsystems.txt subsystems)
string(STRIP "${subsystems}" subsystems)
string(REPLACE " " ";" subsystems "${subsystems}")
set(failed FALSE)
foreach(subsystem IN LISTS subsystems)
  set(readme ${SOURCE_DIR}/${subsystem}/README.md)
  file(READ ${readme} text)
  file(READ ${FACTS_DIR}/readme/${subsystem}.md table)
  string(FIND "${text}" "${begin_marker}" start)
  string(FIND "${text}" "${end_marker}" end)
  if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
    message(SEND_ERROR "${subsystem}/README.md lacks the markers of its table of programs:\n${begin_marker}${end_marker}")
    set(failed TRUE)
    continue()
  endif()
  string(LENGTH "${begin_marker}" length)
  math(EXPR table_start "${start} + ${length}")
  string(SUBSTRING "${text}" 0 ${table_start} before)
  string(SUBSTRING "${text}" ${end} -1 after)
  set(new "${before}${table}${after}")
  if(NOT new STREQUAL text)
    file(WRITE ${readme} "${new}")
    message(STATUS "wrote the table of ${subsystem}/README.md")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "some READMEs were left as they were")
endif()
