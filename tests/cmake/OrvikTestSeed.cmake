# The shuffle seed of the ctest entries: one per source tree, so that the same tree runs
# its tests in the same order on every run and machine, and each commit tries another
# order. Taken from the git tree hash of HEAD (the committed content, not the commit:
# a rebase that keeps the content keeps the order), 1..99999 (GoogleTest's range; 0
# would ask it for a time-based seed); 1 without git. To explore other orders, set the
# cache variable ORVIK_TEST_SEED or the environment variable of the same name when
# configuring; the cache variable wins.
#
# orvik_test_seed(<out> <source dir>): usable from a project and from `cmake -P`.
function(orvik_test_seed out source_dir)
  if(NOT "${ORVIK_TEST_SEED}" STREQUAL "")
    set(seed "${ORVIK_TEST_SEED}")
  elseif(NOT "$ENV{ORVIK_TEST_SEED}" STREQUAL "")
    set(seed "$ENV{ORVIK_TEST_SEED}")
  else()
    set(seed 1)
    if(NOT DEFINED ORVIK_GIT)
      find_program(ORVIK_GIT git)
    endif()
    if(ORVIK_GIT)
      execute_process(COMMAND "${ORVIK_GIT}" -C "${source_dir}" rev-parse "HEAD^{tree}"
        OUTPUT_VARIABLE tree RESULT_VARIABLE status ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(status EQUAL 0 AND tree MATCHES "^[0-9a-f]+$")
        string(SUBSTRING "${tree}" 0 7 head)
        math(EXPR seed "0x${head} % 99999 + 1")
      endif()
    endif()
  endif()
  if(NOT seed MATCHES "^[0-9]+$" OR seed LESS 1 OR seed GREATER 99999)
    message(FATAL_ERROR "ORVIK_TEST_SEED must be a number from 1 to 99999, not '${seed}'")
  endif()
  set(${out} ${seed} PARENT_SCOPE)
endfunction()
