# Tests of the zip asset cache (AssetCache*Test.cpp). This folder's own glob may already have
# made their targets; each is made here only when it has not.
file(GLOB SERVER_ZIP_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/AssetCache*Test.cpp)
foreach(src ${SERVER_ZIP_TESTS})
  get_filename_component(name ${src} NAME_WE)
  if(NOT TARGET server_util_${name})
    thq_add_tests(PREFIX server_util SOURCES ${src} LIBS server_util)
  endif()
endforeach()
