# Builds the whole tree under one set of sanitizers.
#
#   COLLECTION_SANITIZE  empty (none), "address,undefined", or "thread";
#                        "fuzzer-no-link" may be added to either for the fuzzers.
#
# Every target, programs, libraries and tests alike, is compiled and linked
# with the same flags, so that a report names the line of our own code. A
# report must end the run: nothing recovers from one.
set(COLLECTION_SANITIZE "" CACHE STRING "Sanitizers for every target (e.g. address,undefined or thread)")

if(COLLECTION_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "COLLECTION_SANITIZE needs clang or g++")
  endif()
  set(sanitize_flags -fsanitize=${COLLECTION_SANITIZE} -fno-omit-frame-pointer -g)
  if(COLLECTION_SANITIZE MATCHES "undefined")
    list(APPEND sanitize_flags -fno-sanitize-recover=all)
  endif()
  add_compile_options(${sanitize_flags})
  # Tests that take address space away from a program cannot run under a
  # sanitizer, whose runtime reserves terabytes of it; they look at this.
  add_compile_definitions(COLLECTION_SANITIZED)
  # fuzzer-no-link only instruments; it has nothing to link.
  string(REPLACE "fuzzer-no-link" "" link_sanitizers "${COLLECTION_SANITIZE}")
  string(REGEX REPLACE ",+" "," link_sanitizers "${link_sanitizers}")
  string(REGEX REPLACE "^,|,$" "" link_sanitizers "${link_sanitizers}")
  add_link_options(-fsanitize=${link_sanitizers})
endif()
