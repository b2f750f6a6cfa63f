# Unity builds of the libraries.
#
#   thq_compile_libraries_in_batches(<directory>)
#
# Most of a library unit's compile time goes to the headers it includes and the templates they
# instantiate (the engine's, Ice's and the contract's), not to its own code: a definition or FX kind
# of a hundred lines takes seconds. The static libraries defined in <directory> and below are
# therefore compiled THQ_UNITY_LIBRARY_BATCH sources at a time in one translation unit, which pays
# for those headers once per batch. Sources of one library must then not define the same names at
# file scope (anonymous namespaces and statics included); a unit that cannot share its translation
# unit sets the source property SKIP_UNITY_BUILD_INCLUSION. -DTHQ_UNITY=OFF compiles every unit
# alone, which is also the build that shows a unit that does not include what it uses.

set(THQ_UNITY_LIBRARY_BATCH 12 CACHE STRING "Library sources in one unity translation unit")

function(thq_compile_libraries_in_batches dir)
  if(NOT THQ_UNITY)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${THQ_UNITY_LIBRARY_BATCH})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    thq_compile_libraries_in_batches(${sub})
  endforeach()
endfunction()
