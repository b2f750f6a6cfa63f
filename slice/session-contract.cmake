# The lobby and session contract (module GameContract: Lobby, Session) with the
# client's login and lobby-token helpers (slice/session/), and the server-internal contract
# (modules GameServer, ContentDB and Admin). Both build on the asset and level
# contract (target game_contract); until that target exists there is nothing
# to build here.
if(NOT TARGET game_contract)
  return()
endif()

find_package(OpenSSL REQUIRED COMPONENTS Crypto)

set(THQ_SESSION_CONTRACT_ICE
  ${CMAKE_CURRENT_LIST_DIR}/GameContract/Lobby.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameContract/Session.ice)
set(THQ_SERVER_CONTRACT_ICE
  ${CMAKE_CURRENT_LIST_DIR}/GameServer/Level.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameServer/Session.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameServer/Metrics.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameServer/ContentDB.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameServer/Admin.ice)

thq_slice2cpp(THQ_SESSION_CONTRACT_SOURCES
  OUTPUT_DIR ${THQ_GENERATED_DIR} PREFIX GameContract
  INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}
  FILES ${THQ_SESSION_CONTRACT_ICE}
  DEPENDS ${THQ_LEVEL_CONTRACT_SLICE})

add_library(session_contract STATIC
  ${THQ_SESSION_CONTRACT_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/session/SessionLogin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session/LobbyToken.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session/include/GameContract/SessionLogin.h
  ${CMAKE_CURRENT_LIST_DIR}/session/include/GameContract/LobbyToken.h)
target_include_directories(session_contract PUBLIC ${THQ_GENERATED_DIR} ${CMAKE_CURRENT_LIST_DIR}/session/include)
target_link_libraries(session_contract
  PUBLIC game_contract Ice::Glacier2 Ice::Ice
  PRIVATE eng OpenSSL::Crypto)
thq_use_pch(session_contract ICE)
thq_compile_slice_together(session_contract)

thq_slice2cpp(THQ_SERVER_CONTRACT_SOURCES
  OUTPUT_DIR ${THQ_GENERATED_DIR} PREFIX GameServer
  INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}
  FILES ${THQ_SERVER_CONTRACT_ICE}
  DEPENDS ${THQ_LEVEL_CONTRACT_SLICE} ${THQ_SESSION_CONTRACT_ICE})

add_library(server_contract STATIC ${THQ_SERVER_CONTRACT_SOURCES})
target_include_directories(server_contract PUBLIC ${THQ_GENERATED_DIR})
target_link_libraries(server_contract PUBLIC session_contract Ice::Glacier2 Ice::Ice)
thq_use_pch(server_contract ICE)
thq_compile_slice_together(server_contract)
