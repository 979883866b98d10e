# Runs a worked example three times with a short run, seeds A, B and A again,
# and fails unless the two runs with seed A print the same lines and the run
# with seed B differs: a user must be able to repeat a run, and the seed must be
# what decides it (a clock seed would give A, B and A the same lines within one
# second, or A and A different ones across seconds).
# EXAMPLE: the program; SEEDS: the two seeds; ARGS: the arguments after the seed.
list(GET SEEDS 0 seed_a)
list(GET SEEDS 1 seed_b)
set(attempt 0)
foreach(seed ${seed_a} ${seed_b} ${seed_a})
  math(EXPR attempt "${attempt} + 1")
  execute_process(COMMAND "${EXAMPLE}" ${seed} ${ARGS} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  # 0 is solved and 1 not solved (a short run need not solve); 2 is an error.
  if(NOT rc MATCHES "^[01]$")
    message(FATAL_ERROR "${EXAMPLE} failed (${rc}):\n${out}")
  endif()
  # Timings differ from run to run; every other line must not.
  string(REGEX REPLACE "Elapsed time[^\n]*" "" out_${attempt} "${out}")
endforeach()
if(NOT out_1 STREQUAL out_3)
  message(FATAL_ERROR "two runs of ${EXAMPLE} with seed ${seed_a} differ:\n--- first\n${out_1}\n--- second\n${out_3}")
endif()
if(out_1 STREQUAL out_2)
  message(FATAL_ERROR "${EXAMPLE} gives the same run with seeds ${seed_a} and ${seed_b}:\n${out_1}")
endif()
string(REGEX MATCH "Final R[^\n]*" final "${out_1}")
if(NOT final)
  message(FATAL_ERROR "${EXAMPLE} printed no final agreement factor:\n${out_1}")
endif()
message(STATUS "seed ${seed_a}, both runs: ${final}")
