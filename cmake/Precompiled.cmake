# Precompiled headers, built once per kind and reused by every target of that kind.
#
#   thq_use_pch(<target> ENG|ICE|CLIENT|TEST)
#
#   ENG     the engine, the tools and the benchmarks: the standard library, GLM and the engine's
#           most included headers
#   ICE     code that uses Ice (contracts, server areas): the standard library and <Ice/Ice.h>
#   CLIENT  the client's areas: ENG plus <Ice/Ice.h> and the generated contract the client speaks
#           (GameContract's Level and Session, with what they include); the target is linked
#           with that contract (session_contract), whose generated headers the holder needs
#   TEST    test executables and test helpers: ICE plus GLM, the engine's core headers,
#           GoogleTest and GoogleMock; test code is also compiled with THQ_TEST_COMPILE_OPTIONS
#
# Each kind is compiled by one holder target (thq_pch_eng, thq_pch_ice, ...) and every
# user takes it with REUSE_FROM, so a new library costs no header compile of its own. GCC accepts
# a precompiled header only when the macros and code-generation flags match, so the holders are
# made here, at the top level, with the flags every target shares; a target whose own definitions
# would change what these headers mean must not use one. -DTHQ_PCH=OFF builds without them (every
# file must still include what it uses; that build shows when one does not).

option(THQ_PCH "Compile with precompiled headers" ON)

# Test code is compiled far more often than it runs: it builds as in a Debug build (-O0), while the
# code under test keeps the build type's optimisation.
set(THQ_TEST_COMPILE_OPTIONS $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)

set(THQ_PCH_STD_HEADERS
  <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstring> <functional> <iosfwd> <iostream> <limits>
  <map> <memory> <mutex> <ostream> <set> <sstream> <string> <unordered_map> <utility> <vector>)
set(THQ_PCH_ENG_HEADERS
  <glm/vec3.hpp> <glm/geometric.hpp> <glm/gtc/quaternion.hpp> <glm/mat4x4.hpp>
  <eng/Handle> <eng/Exception> <eng/Logger> <eng/Format> <eng/Buffer>)

function(thq_add_pch_holder kind)
  string(TOLOWER ${kind} k)
  set(stub ${CMAKE_BINARY_DIR}/pch/thq_pch_${k}.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Compiles the ${kind} precompiled header for the targets that reuse it.\n")
  add_library(thq_pch_${k} OBJECT ${stub})
  target_precompile_headers(thq_pch_${k} PRIVATE ${ARGN})
  target_link_libraries(thq_pch_${k} PRIVATE Threads::Threads)
endfunction()

if(THQ_PCH)
  thq_add_pch_holder(ENG ${THQ_PCH_STD_HEADERS} ${THQ_PCH_ENG_HEADERS})
  target_include_directories(thq_pch_eng PRIVATE ${PROJECT_SOURCE_DIR}/eng/include)

  thq_add_pch_holder(ICE ${THQ_PCH_STD_HEADERS} <Ice/Ice.h>)
  target_link_libraries(thq_pch_ice PRIVATE Ice::Ice)

  # The contract's targets are defined later (slice/); the link resolves when CMake generates.
  thq_add_pch_holder(CLIENT ${THQ_PCH_STD_HEADERS} ${THQ_PCH_ENG_HEADERS} <Ice/Ice.h>
                     <GameContract/Level.h> <GameContract/Session.h>)
  target_include_directories(thq_pch_client PRIVATE ${PROJECT_SOURCE_DIR}/eng/include)
  target_link_libraries(thq_pch_client PRIVATE session_contract)

  if(THQ_BUILD_TESTS)
    thq_add_pch_holder(TEST ${THQ_PCH_STD_HEADERS} <Ice/Ice.h> ${THQ_PCH_ENG_HEADERS}
                       <gtest/gtest.h> <gmock/gmock.h>)
    target_include_directories(thq_pch_test PRIVATE ${PROJECT_SOURCE_DIR}/eng/include)
    target_link_libraries(thq_pch_test PRIVATE Ice::Ice GTest::gtest GTest::gmock)
    target_compile_options(thq_pch_test PRIVATE ${THQ_TEST_COMPILE_OPTIONS})
  endif()
endif()

function(thq_use_pch target kind)
  if(NOT kind MATCHES "^(ENG|ICE|CLIENT|TEST)$")
    message(FATAL_ERROR "thq_use_pch(${target} ${kind}): the kind is ENG, ICE, CLIENT or TEST")
  endif()
  if(kind STREQUAL "CLIENT")
    # Its code sees the contract's headers through the precompiled header (and without one, with
    # -DTHQ_PCH=OFF, includes them itself).
    target_link_libraries(${target} PRIVATE session_contract)
  endif()
  if(kind STREQUAL "TEST")
    target_compile_options(${target} PRIVATE ${THQ_TEST_COMPILE_OPTIONS})
  endif()
  string(TOLOWER ${kind} k)
  if(TARGET thq_pch_${k})
    target_precompile_headers(${target} REUSE_FROM thq_pch_${k})
  endif()
endfunction()
