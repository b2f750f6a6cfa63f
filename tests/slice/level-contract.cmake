# Tests of the asset and level contract and its helpers: contract_<Name>.
file(GLOB LEVEL_CONTRACT_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/Level*Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Contract*Test.cpp)
list(SORT LEVEL_CONTRACT_TEST_SOURCES)
thq_add_tests(PREFIX contract SOURCES ${LEVEL_CONTRACT_TEST_SOURCES} LIBS game_contract UNITY)
