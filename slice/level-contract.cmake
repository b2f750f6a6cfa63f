# The asset and level contract (module GameContract: Asset, Failure, LevelTypes, Level)
# and the contract's own helpers (value packing, optional-member defaults, the table of
# state-update codes and the framing of update batches), in one library: game_contract.
#
# Other Slice files include these as <GameContract/Level.ice> with THQ_SLICE_INCLUDE_DIR
# on their include path; their generated code links game_contract.

set(THQ_SLICE_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "Include dir of the project's Slice files")
set(THQ_LEVEL_CONTRACT_SLICE
  ${CMAKE_CURRENT_LIST_DIR}/GameContract/Asset.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameContract/Failure.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameContract/LevelTypes.ice
  ${CMAKE_CURRENT_LIST_DIR}/GameContract/Level.ice
  CACHE INTERNAL "Slice files of the asset and level contract")

thq_slice2cpp(LEVEL_CONTRACT_GENERATED
  OUTPUT_DIR ${THQ_GENERATED_DIR}
  PREFIX GameContract
  INCLUDE_DIRS ${THQ_SLICE_INCLUDE_DIR}
  FILES ${THQ_LEVEL_CONTRACT_SLICE})

file(GLOB LEVEL_CONTRACT_HELPER_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/src/*.cpp)
file(GLOB LEVEL_CONTRACT_HELPER_HEADERS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/include/GameContract/*.h)

add_library(game_contract STATIC ${LEVEL_CONTRACT_GENERATED} ${LEVEL_CONTRACT_HELPER_SOURCES}
                                 ${LEVEL_CONTRACT_HELPER_HEADERS})
target_include_directories(game_contract PUBLIC ${THQ_GENERATED_DIR} ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(game_contract PUBLIC Ice::Ice eng)
thq_use_pch(game_contract ICE)
thq_compile_slice_together(game_contract)
set_target_properties(game_contract PROPERTIES THQ_SLICE_INCLUDE_DIR ${THQ_SLICE_INCLUDE_DIR})
