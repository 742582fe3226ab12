# Helpers shared by every library folder.
#
# vyx_add_library(NAME FOLDERS f1 f2 ... DEPS d1 ...)
#   One static library built from every .cpp in the named folders (tests/ excluded).
#   Each folder's tests/ holds:
#     test_*.cpp  -> one gtest executable per folder, labelled with the library and folder
#     mt_*.cpp    -> the same, also labelled "concurrency" (the ThreadSanitizer run)
#     gl_*.cpp    -> one more program, also labelled "gl" (tests that open a real GL device)
#     fuzz_*.cpp  -> one libFuzzer harness each (VYX_FUZZ builds only)

function(vyx_add_library name)
  cmake_parse_arguments(ARG "" "LABEL" "FOLDERS;DEPS" ${ARGN})
  set(sources)
  foreach(folder IN LISTS ARG_FOLDERS)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// library without sources yet\n")
    list(APPEND sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)

  foreach(folder IN LISTS ARG_FOLDERS)
    get_filename_component(leaf ${folder} NAME)
    set(label ${ARG_LABEL})
    if(NOT label)
      set(label ${leaf})
    endif()
    string(REPLACE "/" "_" tag ${folder})
    vyx_add_folder_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/tests ${name}_${tag} "${label};${leaf}")
  endforeach()
endfunction()

function(vyx_add_folder_tests lib dir prefix labels)
  if(VYX_TESTS)
    file(GLOB unit CONFIGURE_DEPENDS ${dir}/test_*.cpp)
    file(GLOB mt CONFIGURE_DEPENDS ${dir}/mt_*.cpp)
    file(GLOB gl CONFIGURE_DEPENDS ${dir}/gl_*.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${dir}/support_*.cpp)
    if(unit)
      vyx_gtest(${prefix}_tests ${lib} "${labels}" ${unit} ${support})
    endif()
    if(gl)
      vyx_gtest(${prefix}_gl_tests ${lib} "${labels};gl" ${gl} ${support})
    endif()
    if(mt)
      vyx_gtest(${prefix}_mt_tests ${lib} "${labels};concurrency" ${mt} ${support})
    endif()
  endif()
  if(VYX_FUZZ)
    file(GLOB fuzzers CONFIGURE_DEPENDS ${dir}/fuzz_*.cpp)
    foreach(src IN LISTS fuzzers)
      get_filename_component(fname ${src} NAME_WE)
      add_executable(${fname} ${src})
      target_link_libraries(${fname} PRIVATE ${lib})
      target_compile_options(${fname} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fname} PRIVATE -fsanitize=fuzzer)
      set_property(GLOBAL APPEND PROPERTY VYX_FUZZERS ${fname})
    endforeach()
  endif()
endfunction()

function(vyx_gtest target lib labels)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  # One ctest entry per test program keeps the labels exact (discovery mangles label lists).
  # From the build root: sources compiled through ccache with a base folder name themselves
  # relative to it (__FILE__), and the tests find their seed files by that name.
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${target} PROPERTIES LABELS "${labels}")
endfunction()

# vyx_after_first_run(TEST...): tests that start the game on the build's data folder. The game's
# first run there copies its core packs into Documents/CorePacks, and later runs only read it;
# the test game_data_first_run (app/) makes that copy before any of these starts, so they and
# the folder's other readers run side by side. Called in the folder that adds the tests.
function(vyx_after_first_run)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED game_data_state)
endfunction()
