# Tests of the lobby and session contract and the server-internal contract.
if(NOT TARGET session_contract OR NOT TARGET server_contract)
  return()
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
    # The router test starts the router child of the test support (support/RouterProcess.h).
    ${CMAKE_CURRENT_LIST_DIR}/SessionRouterTest.cpp
  LIBS session_test_support server_contract session_contract
  UNITY)

# Default-constructed instances of every class of the contracts: the list is taken from the
# generated code at build time, so a class added later is covered without touching the test.
file(GLOB contract_slice_files CONFIGURE_DEPENDS ${THQ_SLICE_INCLUDE_DIR}/GameContract/*.ice
                                                ${THQ_SLICE_INCLUDE_DIR}/GameServer/*.ice)
set(contract_generated_sources)
foreach(ice ${contract_slice_files})
  get_filename_component(module_dir ${ice} DIRECTORY)
  get_filename_component(module ${module_dir} NAME)
  get_filename_component(name ${ice} NAME_WE)
  list(APPEND contract_generated_sources ${THQ_GENERATED_DIR}/${module}/${name}.cpp)
endforeach()
set(contract_class_list ${CMAKE_CURRENT_BINARY_DIR}/ContractClasses.inc)
add_custom_command(OUTPUT ${contract_class_list}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${contract_class_list} "-DSOURCES=${contract_generated_sources}"
          -P ${CMAKE_CURRENT_LIST_DIR}/ListContractClasses.cmake
  DEPENDS ${contract_generated_sources} ${CMAKE_CURRENT_LIST_DIR}/ListContractClasses.cmake
  COMMENT "Listing the contract classes"
  VERBATIM)
thq_add_tests(PREFIX contract SOURCES ${CMAKE_CURRENT_LIST_DIR}/DefaultMembersTest.cpp
  LIBS server_contract session_contract)
target_sources(contract_DefaultMembersTest PRIVATE ${contract_class_list})
target_include_directories(contract_DefaultMembersTest PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
