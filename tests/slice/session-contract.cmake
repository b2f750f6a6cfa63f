# Tests of the lobby and session contract and the server-internal contract.
if(NOT TARGET session_contract OR NOT TARGET server_contract)
  return()
endif()

# The router test starts the router that Debian's zeroc-glacier2 installs.
find_program(THQ_GLACIER2ROUTER glacier2router)
if(NOT THQ_GLACIER2ROUTER)
  set(THQ_GLACIER2ROUTER /usr/bin/glacier2router)
endif()

add_library(session_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/SessionTestSupport.cpp)
target_link_libraries(session_test_support PUBLIC session_contract thq_test_support Ice::Ice GTest::gtest)
thq_use_pch(session_test_support TEST)

thq_add_tests(PREFIX contract
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SessionContractTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SessionLoopbackTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LobbyTokenTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ServerContractTest.cpp
  LIBS session_test_support server_contract session_contract
  UNITY)
# The router test is compiled alone: it takes the router's path as a definition of its own.
thq_add_tests(PREFIX contract SOURCES ${CMAKE_CURRENT_LIST_DIR}/SessionRouterTest.cpp
  LIBS session_test_support server_contract session_contract)
target_compile_definitions(contract_SessionRouterTest PRIVATE THQ_GLACIER2ROUTER="${THQ_GLACIER2ROUTER}")
