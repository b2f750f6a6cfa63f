# Tests of the asset and level contract and its helpers: contract_<Name>.
file(GLOB LEVEL_CONTRACT_TEST_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/Level*Test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Contract*Test.cpp)
list(SORT LEVEL_CONTRACT_TEST_SOURCES)
thq_add_tests(PREFIX contract SOURCES ${LEVEL_CONTRACT_TEST_SOURCES} LIBS game_contract)

# <Ice/Ice.h> is precompiled once, by the first test, and reused by the others.
set(level_contract_pch_owner)
foreach(src ${LEVEL_CONTRACT_TEST_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  if(NOT level_contract_pch_owner)
    set(level_contract_pch_owner contract_${name})
    target_precompile_headers(${level_contract_pch_owner} PRIVATE <Ice/Ice.h>)
  else()
    target_precompile_headers(contract_${name} REUSE_FROM ${level_contract_pch_owner})
  endif()
endforeach()
