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

# What one target of the tree adds to a program's build, and the targets it
# links in turn: its sources, include folders, definitions and options
# (generator expressions evaluated when the file is written) and the
# system's libraries.
function(collection_rebuild_walk target)
  if(target IN_LIST walked)
    return()
  endif()
  list(APPEND walked ${target})
  set(walked ${walked} PARENT_SCOPE)
  # A function sees its caller's variables: these are this target's alone.
  foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_INCLUDE_DIRECTORIES
                            INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS)
    set(own_${property} "")
  endforeach()
  get_target_property(kind ${target} TYPE)
  get_target_property(directory ${target} SOURCE_DIR)
  if(target STREQUAL "OpenMP::OpenMP_CXX")
    list(APPEND options -fopenmp)
  elseif(NOT kind STREQUAL "INTERFACE_LIBRARY" AND directory)
    get_target_property(own_sources ${target} SOURCES)
    foreach(source IN LISTS own_sources)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${directory}/${source})
      endif()
      list(APPEND sources ${source})
    endforeach()
    foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      get_target_property(values ${target} ${property})
      if(values)
        list(APPEND own_${property} ${values})
      endif()
    endforeach()
  endif()
  foreach(property IN ITEMS INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_OPTIONS)
    # OpenMP's are -fopenmp for each language, said above once.
    if(target STREQUAL "OpenMP::OpenMP_CXX")
      break()
    endif()
    get_target_property(values ${target} ${property})
    if(values)
      list(APPEND own_${property} ${values})
    endif()
  endforeach()
  list(APPEND includes ${own_INCLUDE_DIRECTORIES} ${own_INTERFACE_INCLUDE_DIRECTORIES})
  foreach(definition IN LISTS own_COMPILE_DEFINITIONS)
    list(APPEND options -D${definition})
  endforeach()
  list(APPEND options ${own_COMPILE_OPTIONS} ${own_INTERFACE_COMPILE_OPTIONS} ${own_INTERFACE_LINK_OPTIONS})
  set(links "")
  foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(values ${target} ${property})
    if(values)
      list(APPEND links ${values})
    endif()
  endforeach()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(TARGET ${link})
      collection_rebuild_walk(${link})
    elseif(link MATCHES "^[a-z0-9_]+$")
      list(APPEND libraries -l${link})
    endif()
  endforeach()
  foreach(list_name IN ITEMS walked sources includes options libraries)
    set(${list_name} ${${list_name}} PARENT_SCOPE)
  endforeach()
endfunction()

# A path of the tree as the zip holds it, below source/ (forward slashes,
# which g++ takes on Windows too and which a response file keeps as they are).
function(collection_zip_path path out)
  file(RELATIVE_PATH below ${PROJECT_SOURCE_DIR} ${path})
  set(${out} source/${below} PARENT_SCOPE)
endfunction()

# Every program's source, in source\ as laid out in the tree, with all that
# it is built from (the platform layer, the sound and image code) and the
# list that tells the tour which file is whose (tour_sources.txt, written by
# tour/CMakeLists.txt): tour.exe --html reads them there, beside itself.
# source\rebuild\<program>.txt is the response file that builds the program
# again with MinGW-w64's g++ from the zip's folder, as README.txt shows:
# g++ @source\rebuild\<program>.txt -o <program>.exe
function(collection_package_sources)
  get_property(programs GLOBAL PROPERTY COLLECTION_PROGRAMS)
  set(installed "")
  foreach(entry IN LISTS programs)
    get_filename_component(name ${entry} NAME)
    set(walked "")
    set(sources "")
    set(includes "")
    set(options "")
    set(libraries "")
    collection_rebuild_walk(${name})
    list(REMOVE_DUPLICATES includes)
    list(REMOVE_DUPLICATES options)
    list(REMOVE_DUPLICATES libraries)
    # Warnings are for the collection's developers.
    list(FILTER options EXCLUDE REGEX "^-W(all|extra)$|^-f(input|exec)-charset=")
    # As the build compiles them: C++20, the texts in code page 932, and the
    # compiler's runtime linked in, so that the program needs no MinGW DLL.
    set(lines -std=c++20 -O2 -static -finput-charset=UTF-8 -fexec-charset=CP932 ${options})
    foreach(include IN LISTS includes)
      if(include MATCHES "\\$<" OR NOT include MATCHES "^${PROJECT_SOURCE_DIR}/")
        continue()
      endif()
      collection_zip_path(${include} below)
      list(APPEND lines -I${below})
      if(NOT include IN_LIST installed)
        list(APPEND installed ${include})
        string(REGEX REPLACE "^source/" "" destination ${below})
        install(DIRECTORY ${include}/ DESTINATION source/${destination} FILES_MATCHING PATTERN "*.h")
      endif()
    endforeach()
    foreach(source IN LISTS sources)
      collection_zip_path(${source} below)
      list(APPEND lines ${below})
      if(NOT source IN_LIST installed)
        list(APPEND installed ${source})
        get_filename_component(below_dir ${below} DIRECTORY)
        # With the headers beside it, which it includes.
        get_filename_component(source_dir ${source} DIRECTORY)
        file(GLOB headers ${source_dir}/*.h)
        install(FILES ${source} ${headers} DESTINATION ${below_dir})
      endif()
    endforeach()
    list(APPEND lines ${libraries})
    list(JOIN lines "\n" text)
    # Generated, so that the options of the build's configuration and
    # compiler (generator expressions) are the ones written.
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/rebuild/${name}.txt CONTENT "${text}\n" TARGET ${name})
    install(FILES ${CMAKE_BINARY_DIR}/rebuild/${name}.txt DESTINATION source/rebuild)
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
