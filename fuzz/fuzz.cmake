# Fuzzing of the decoders of outside bytes (README: "Fuzzing").
#
# Every fuzz target is one source defining LLVMFuzzerTestOneInput (and optionally
# LLVMFuzzerInitialize). Each is built in one of two ways:
# - THQ_FUZZ=ON (clang, its own build folder, made by scripts/fuzz): every library is instrumented
#   for coverage with AddressSanitizer and UndefinedBehaviorSanitizer, and each target links
#   libFuzzer's main;
# - otherwise (the normal build, with tests): each target is a plain replay program
#   (fuzz/support/ReplayMain.cpp) that runs the target over its seeds and regression inputs once,
#   as the ctest test "fuzz.<name>", so a fault once found stays fixed in every build, ASan
#   builds included.
#
# thq_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <libs...>]
#                [SEEDS_FROM <command> [args...]] [SEEDS_DEPENDS <files or targets...>]
#                [DICT <libFuzzer dictionary>])
#   Target fuzz_<name>. SEEDS_FROM names an executable target of the project (or an absolute
#   program path) and its arguments; it runs at build time with the seed folder appended as its
#   last argument and writes any number of seed files there. The project's own writers make the
#   seeds: nothing but small regression inputs is committed. Regression inputs live in fuzz/regress/<name>/: each file is one input
#   that once failed, named after what it shows.
#
# A later decoder adds its target from its own folder's CMakeLists, e.g.
#   thq_add_fuzzer(NAME level_xml SOURCES LevelXmlFuzz.cpp LIBS leveldata
#                  SEEDS_FROM thq_fuzz_seeds level-xml ${CMAKE_CURRENT_SOURCE_DIR}/levels)

option(THQ_FUZZ "Build the libFuzzer targets (clang): instrumented libraries, ASan and UBSan" OFF)

if(THQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "THQ_FUZZ needs clang (CC=clang CXX=clang++); scripts/fuzz configures it")
  endif()
  if(THQ_ASAN OR THQ_TSAN)
    message(FATAL_ERROR "THQ_FUZZ brings its own sanitizers; leave THQ_ASAN and THQ_TSAN off")
  endif()
  # -O1 with line tables keeps the build quick and the reports readable; assertions stay on.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1 -gline-tables-only -UNDEBUG)
  add_link_options(-fsanitize=address,undefined)
endif()

# The replay tests of targets added from folders that come before tests/ (the server's areas)
# need testing enabled before those folders are read.
if(THQ_BUILD_TESTS AND NOT THQ_FUZZ)
  enable_testing()
endif()

set(THQ_FUZZ_REGRESS_DIR ${CMAKE_CURRENT_LIST_DIR}/regress CACHE INTERNAL "Regression inputs of the fuzz targets")
set(THQ_FUZZ_SEED_ROOT ${CMAKE_BINARY_DIR}/fuzz/seeds CACHE INTERNAL "Seed folders of the fuzz targets")
# One file per target, "name|executable|dictionary|input folders", read by scripts/fuzz.
set(THQ_FUZZ_TARGET_DIR ${CMAKE_BINARY_DIR}/fuzz/targets CACHE INTERNAL "The fuzz targets, for scripts/fuzz")
file(REMOVE_RECURSE ${THQ_FUZZ_TARGET_DIR})

function(thq_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;DICT" "SOURCES;LIBS;SEEDS_FROM;SEEDS_DEPENDS" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES)
    message(FATAL_ERROR "thq_add_fuzzer: NAME and SOURCES are required")
  endif()
  if(NOT THQ_FUZZ AND NOT THQ_BUILD_TESTS)
    return()
  endif()
  set(target fuzz_${F_NAME})
  add_executable(${target} ${F_SOURCES})
  target_link_libraries(${target} PRIVATE thq_fuzz_support ${F_LIBS})
  if(THQ_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${target} PRIVATE thq_fuzz_replay_main)
  endif()

  # Seeds, made at build time.
  set(seeds ${THQ_FUZZ_SEED_ROOT}/${F_NAME})
  if(F_SEEDS_FROM)
    list(POP_FRONT F_SEEDS_FROM command)
    set(depends ${F_SEEDS_DEPENDS})
    if(NOT IS_ABSOLUTE ${command})
      list(APPEND depends ${command})
      set(command $<TARGET_FILE:${command}>)
    endif()
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_seeds.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
      COMMAND ${command} ${F_SEEDS_FROM} ${seeds}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${depends}
      COMMENT "Seeds of ${target}"
      VERBATIM)
    add_custom_target(${target}_seeds DEPENDS ${stamp})
    add_dependencies(${target} ${target}_seeds)
  endif()

  set(inputs)
  if(F_SEEDS_FROM)
    list(APPEND inputs ${seeds})
  endif()
  if(EXISTS ${THQ_FUZZ_REGRESS_DIR}/${F_NAME})
    list(APPEND inputs ${THQ_FUZZ_REGRESS_DIR}/${F_NAME})
  endif()
  if(NOT inputs)
    message(FATAL_ERROR "thq_add_fuzzer(${F_NAME}): neither SEEDS_FROM nor fuzz/regress/${F_NAME}")
  endif()

  if(THQ_FUZZ)
    set(dict "")
    if(F_DICT)
      get_filename_component(dict ${F_DICT} ABSOLUTE)
    endif()
    file(GENERATE OUTPUT ${THQ_FUZZ_TARGET_DIR}/${F_NAME}.txt
         CONTENT "${F_NAME}|$<TARGET_FILE:${target}>|${dict}|${inputs}\n")
    if(NOT TARGET fuzzers)
      add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${target})
  else()
    add_test(NAME fuzz.${F_NAME} COMMAND ${target} ${inputs})
    thq_test_timeout(fuzz timeout)
    set_tests_properties(fuzz.${F_NAME} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
  endif()
endfunction()
