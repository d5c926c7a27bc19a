# The Windows zip: `cmake --build --preset windows --target package` makes
# build/windows/parallel-lessons-windows-x64.zip, one folder that a learner
# unpacks anywhere and uses with nothing else installed: every program's .exe,
# tour.exe, the tour's sample recording and picture, windows/README.txt, and
# the programs' sources.

# The samples are made by the tour's own sample code, built for the machine
# that builds the zip (the .exe files cannot run here without Wine).
find_program(COLLECTION_HOST_CXX NAMES g++ c++ clang++ DOC "The C++ compiler of the building machine, for the zip's sample files")
if(NOT COLLECTION_HOST_CXX)
  message(WARNING "No C++ compiler for this machine found: the Windows zip will have no sample files")
else()
  set(samples_dir ${CMAKE_BINARY_DIR}/samples)
  set(sample_maker ${CMAKE_BINARY_DIR}/host/sample_files)
  set(sample_sources ${PROJECT_SOURCE_DIR}/tour/sample_files.cpp ${PROJECT_SOURCE_DIR}/tour/samples.cpp)
  add_custom_command(
    OUTPUT ${samples_dir}/sample.wav ${samples_dir}/sample.bmp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host ${samples_dir}
    COMMAND ${COLLECTION_HOST_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR}/tour -I${PROJECT_SOURCE_DIR}/support
            ${sample_sources} -o ${sample_maker}
    COMMAND ${sample_maker} ${samples_dir}
    DEPENDS ${sample_sources} ${PROJECT_SOURCE_DIR}/tour/samples.h ${PROJECT_SOURCE_DIR}/support/canonical_headers.h
    COMMENT "Making the sample recording and picture for the Windows zip"
    VERBATIM)
  add_custom_target(sample_files ALL DEPENDS ${samples_dir}/sample.wav ${samples_dir}/sample.bmp)
  install(FILES ${samples_dir}/sample.wav ${samples_dir}/sample.bmp DESTINATION .)
endif()
# README.txt in the line ends of Windows, which every editor there reads.
configure_file(${PROJECT_SOURCE_DIR}/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)

# Every program's source, in source\ as laid out in the tree, and the list
# that tells the tour which file is whose (tour_sources.txt, written by
# tour/CMakeLists.txt): tour.exe --html reads them there, beside itself.
function(collection_package_sources)
  get_property(programs GLOBAL PROPERTY COLLECTION_PROGRAMS)
  foreach(entry IN LISTS programs)
    get_filename_component(name ${entry} NAME)
    get_target_property(directory ${name} SOURCE_DIR)
    get_target_property(sources ${name} SOURCES)
    foreach(source IN LISTS sources)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${directory}/${source})
      endif()
      file(RELATIVE_PATH below ${PROJECT_SOURCE_DIR} ${source})
      get_filename_component(below_dir ${below} DIRECTORY)
      # With the headers beside it, which it includes.
      get_filename_component(source_dir ${source} DIRECTORY)
      file(GLOB headers ${source_dir}/*.h)
      install(FILES ${source} ${headers} DESTINATION source/${below_dir})
    endforeach()
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/tour_sources.txt DESTINATION source)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL collection_package_sources)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME parallel-lessons)
set(CPACK_PACKAGE_VENDOR "parallel-lessons")
set(CPACK_PACKAGE_FILE_NAME parallel-lessons-windows-x64)
# The zip holds one folder of that name, with everything directly in it.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Without the debug information a learner has no use for.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
include(CPack)
