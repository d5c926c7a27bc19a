cmake_minimum_required(VERSION 3.25)
# Reads one facts file as collection_program() does, for facts_check_test.cpp:
#   cmake -DPROJECT_SOURCE_DIR=<top> -DFACTS=<file> -DNAME=<program> -P read_facts.cmake
# prints "read" when the file passed every check.
include(${PROJECT_SOURCE_DIR}/cmake/program_facts.cmake)
collection_read_program_facts(${NAME} test ${FACTS})
message("read")
