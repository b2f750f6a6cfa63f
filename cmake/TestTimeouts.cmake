# Every ctest test has a deadline (its TIMEOUT), so that a plain `ctest` ends whatever hangs.
#
#   thq_test_timeout(<area> <variable>)   sets <variable> to the seconds that <area>'s tests get
#
# A test waits for what it needs a minute at most (tests/support/Waiting.h); an area's deadline
# leaves room for several such waits on a slow, busy 2-core machine. Areas whose tests compute alone
# take well under a second a test. Those whose tests start servers, child processes, sound or windows
# wait on other threads and processes for seconds. A game test plays the real program for minutes
# (2.5 at the most on eight cores shared with other builds, load 23 to 28). The sanitizers slow every
# test several times over.
set(THQ_TEST_TIMEOUT_WAITING_AREAS
    client_audio client_client client_fx client_gui client_network client_platform client_server client_session
    client_uires_sound contract server_database server_level server_listeners server_server server_session)

function(thq_test_timeout area out)
  if(area STREQUAL "game")
    set(seconds 1800)
  elseif(area IN_LIST THQ_TEST_TIMEOUT_WAITING_AREAS)
    set(seconds 600)
  else()
    set(seconds 300)
  endif()
  if(THQ_ASAN OR THQ_TSAN)
    math(EXPR seconds "${seconds} * 3")
  endif()
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()
