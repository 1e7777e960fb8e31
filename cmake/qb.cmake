# qb_program(<name> SOURCES ... LIBS ...): a program landing at build/bin/<name>.
# Every program has the workstation's network (server names, network drives).
function(qb_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(TARGET qb_netware_boot)
    target_link_libraries(${name} PRIVATE qb_netware_boot)
  endif()
endfunction()

# qb_test(<name> SOURCES ... LIBS ...): a GoogleTest binary registered with CTest.
# Tests find the built programs through QB_BIN.
function(qb_test name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QB_BIN="${CMAKE_BINARY_DIR}/bin"
                                             QB_SOURCE="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QB_NOSYNC=1")
endfunction()

# qb_fuzz(<name> SOURCES ... LIBS ...): a libFuzzer target, built only with QB_FUZZ.
function(qb_fuzz name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  if(QB_FUZZ)
    add_executable(${name} ${P_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${P_LIBS})
    add_dependencies(fuzz_all ${name})
  endif()
endfunction()
