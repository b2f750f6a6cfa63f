# Runs PROGRAM (tsan_dispatch_race, under the phase's TSAN_OPTIONS, which the test sets) and
# passes when the checker reported the data race between the program's two writes, each the
# innermost frame of one access: the servant's (RacingServant::ice_ping, called by Ice's dispatch
# on a thread of the server's pool) and the other thread's (writeBesideTheDispatch), and the report
# failed the program. A run without that report fails: the phase no longer sees the project's code
# on Ice's threads.
execute_process(COMMAND ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(status EQUAL 2)
  message(FATAL_ERROR "the race was not set up (see above); the phase is not tested")
endif()
string(REGEX MATCH "WARNING: ThreadSanitizer: data race[^\n]*\n(.*)" report "${output}")
if(NOT report)
  message(FATAL_ERROR "exit ${status}, and no data race reported: the ThreadSanitizer phase is blind to a race "
                      "between a servant's dispatch and another thread (see tests/tsan.supp)")
endif()
# The program's functions are named by their short names (the build's -g1).
set(frame "[^\n]*DispatchRace\\.cpp[^\n]*\n")
if(NOT report MATCHES "\n +#0 ice_ping ${frame}( +#[0-9]+ [^\n]*\n)* +#[0-9]+ Ice::ConnectionI::dispatch")
  message(FATAL_ERROR "the data race reported has no access by the servant's ice_ping under Ice's dispatch")
endif()
if(NOT report MATCHES "\n +#0 writeBesideTheDispatch ${frame}")
  message(FATAL_ERROR "the data race reported has no access by writeBesideTheDispatch")
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "the race was reported, but the program exited 0: a report must fail the phase's tests")
endif()
