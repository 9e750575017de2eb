# cmake -DSOURCE_DIR=<tree> -DCONFIGURED=<seed of the configure>
#       -DEXPLICIT=<whether the configure was given a seed> -P SeedTest.cmake
# The shuffle seed is a function of the tree alone: two computations agree with each
# other and with the configure's, lie in 1..99999, give 1 without git, and follow an
# explicit value.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/OrvikTestSeed.cmake)

function(expect what got want)
  if(NOT "${got}" STREQUAL "${want}")
    message(FATAL_ERROR "${what}: seed '${got}', expected '${want}'")
  endif()
  message(STATUS "ok: ${what}: ${got}")
endfunction()

set(ORVIK_TEST_SEED "")
set(ENV{ORVIK_TEST_SEED} "")
orvik_test_seed(first "${SOURCE_DIR}")
orvik_test_seed(second "${SOURCE_DIR}")
expect("the same tree twice" "${second}" "${first}")
if(first LESS 1 OR first GREATER 99999)
  message(FATAL_ERROR "seed ${first} outside 1..99999")
endif()
if(NOT EXPLICIT)
  expect("the configure's seed" "${CONFIGURED}" "${first}")
endif()

set(ORVIK_GIT "${CMAKE_CURRENT_LIST_DIR}/no-such-git")
orvik_test_seed(nogit "${SOURCE_DIR}")
expect("without git" "${nogit}" 1)
unset(ORVIK_GIT)

set(ENV{ORVIK_TEST_SEED} 4242)
orvik_test_seed(fromenv "${SOURCE_DIR}")
expect("the environment's value" "${fromenv}" 4242)
set(ORVIK_TEST_SEED 77)
orvik_test_seed(fromcache "${SOURCE_DIR}")
expect("the cache value over the environment's" "${fromcache}" 77)
