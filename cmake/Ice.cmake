# ZeroC Ice 3.7, C++98 mapping, as Debian installs it.
find_program(SLICE2CPP slice2cpp REQUIRED)
find_path(ICE_INCLUDE_DIR Ice/Ice.h REQUIRED)
find_library(ICE_LIBRARY Ice REQUIRED)
find_library(GLACIER2_LIBRARY Glacier2 REQUIRED)
find_library(ICESSL_LIBRARY IceSSL REQUIRED)
find_path(ICE_SLICE_DIR Ice/Identity.ice PATHS /usr/share/ice/slice /usr/share/slice NO_DEFAULT_PATH REQUIRED)

# The ThreadSanitizer build links the same version of these three built with -fsanitize=thread
# (scripts/tsan-ice, from Debian's source package, once per build folder): against the installed,
# uninstrumented ones the checker misses Ice's own synchronisation and reports races inside Ice
# that are none. Its programs find them through their run path, however they are started. The
# build runs beside the project's own; only the links wait for it.
set(THQ_ICE_LIBRARY ${ICE_LIBRARY})
set(THQ_GLACIER2_LIBRARY ${GLACIER2_LIBRARY})
set(THQ_ICESSL_LIBRARY ${ICESSL_LIBRARY})
if(THQ_TSAN)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Two ThreadSanitizer run times in one process do not work together.
    message(FATAL_ERROR "THQ_TSAN: Ice's instrumented run time is built with g++ (scripts/tsan-ice); "
                        "configure the ThreadSanitizer build with GCC as well")
  endif()
  set(THQ_TSAN_ICE_DIR ${CMAKE_BINARY_DIR}/ice-tsan)
  set(THQ_ICE_LIBRARY ${THQ_TSAN_ICE_DIR}/lib/libIce.so)
  set(THQ_GLACIER2_LIBRARY ${THQ_TSAN_ICE_DIR}/lib/libGlacier2.so)
  set(THQ_ICESSL_LIBRARY ${THQ_TSAN_ICE_DIR}/lib/libIceSSL.so)
  # Runs on every build and returns at once when the libraries are there (its stamp); the
  # libraries keep their time then, so nothing relinks.
  add_custom_target(thq_tsan_ice
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/tsan-ice ${THQ_TSAN_ICE_DIR}
    BYPRODUCTS ${THQ_ICE_LIBRARY} ${THQ_GLACIER2_LIBRARY} ${THQ_ICESSL_LIBRARY}
    COMMENT "Ice's run time with ThreadSanitizer"
    USES_TERMINAL
    VERBATIM)
endif()

add_library(Ice::Ice UNKNOWN IMPORTED)
set_target_properties(Ice::Ice PROPERTIES
  IMPORTED_LOCATION ${THQ_ICE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${ICE_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES Threads::Threads)
add_library(Ice::Glacier2 UNKNOWN IMPORTED)
set_target_properties(Ice::Glacier2 PROPERTIES
  IMPORTED_LOCATION ${THQ_GLACIER2_LIBRARY}
  INTERFACE_LINK_LIBRARIES Ice::Ice)
add_library(Ice::IceSSL UNKNOWN IMPORTED)
set_target_properties(Ice::IceSSL PROPERTIES
  IMPORTED_LOCATION ${THQ_ICESSL_LIBRARY}
  INTERFACE_LINK_LIBRARIES Ice::Ice)

# thq_slice2cpp(OUT_SOURCES OUTPUT_DIR <dir> INCLUDE_DIRS <dirs...> FILES <ice files...>
#               [PREFIX <dir under output>] [DEPENDS <other ice files included>] [EXTRA_ARGS ...])
# Generates C++ for each Slice file into OUTPUT_DIR/<PREFIX>, at build time.
# The generated headers are included as "<PREFIX>/<Name>.h".
# The generated units are marked for thq_compile_slice_together: in a target that calls it they are
# compiled as one translation unit; elsewhere each is compiled alone.
function(thq_slice2cpp out_var)
  cmake_parse_arguments(S "" "OUTPUT_DIR;PREFIX" "INCLUDE_DIRS;FILES;EXTRA_ARGS;DEPENDS" ${ARGN})
  set(outdir ${S_OUTPUT_DIR})
  if(S_PREFIX)
    set(outdir ${S_OUTPUT_DIR}/${S_PREFIX})
  endif()
  file(MAKE_DIRECTORY ${outdir})
  set(incargs -I${ICE_SLICE_DIR})
  foreach(d ${S_INCLUDE_DIRS})
    list(APPEND incargs -I${d})
  endforeach()
  set(includeDirArg)
  if(S_PREFIX)
    set(includeDirArg --include-dir ${S_PREFIX})
  endif()
  set(sources)
  set(units)
  foreach(f ${S_FILES})
    get_filename_component(abs ${f} ABSOLUTE)
    get_filename_component(name ${f} NAME_WE)
    set(cpp ${outdir}/${name}.cpp)
    set(h ${outdir}/${name}.h)
    add_custom_command(
      OUTPUT ${cpp} ${h}
      COMMAND ${SLICE2CPP} ${incargs} ${includeDirArg} ${S_EXTRA_ARGS} --output-dir ${outdir} ${abs}
      # A Slice file's generated code also changes when a file it includes does.
      DEPENDS ${abs} ${S_FILES} ${S_DEPENDS} ${SLICE2CPP}
      COMMENT "slice2cpp ${name}.ice"
      VERBATIM)
    list(APPEND sources ${cpp} ${h})
    list(APPEND units ${cpp})
  endforeach()
  set_source_files_properties(${units} PROPERTIES UNITY_GROUP thq_slice)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()

# thq_compile_slice_together(<target>)
# For a library made mostly of generated Slice code: its generated units are compiled as one
# translation unit, since each of them would otherwise parse the same large generated headers again
# (they name their own symbols after the Slice definitions, so they never clash), while its other
# sources are compiled alone. Nobody steps through generated marshalling code: the library's debug
# information keeps lines and types but skips the costly tracking of variable locations through
# optimised code. -DTHQ_UNITY=OFF compiles every unit alone.
function(thq_compile_slice_together target)
  if(THQ_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-var-tracking-assignments>)
endfunction()
