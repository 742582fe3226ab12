# Window tests: programs that open the game window run each on an Xvfb server of its own
# (cmake/xvfb-test.sh: the server picks a free display, so they run side by side), on a
# virtual X screen of the game's size, labelled "window" as well as their library's labels.
# Without Xvfb they are skipped (one line says so).
find_program(VYX_XVFB Xvfb)
# -noreset: the server otherwise resets when its last client leaves, and a program that opens
# its window again at once can find no display while it does.
set(VYX_XVFB_SCREEN "-screen 0 320x480x24 -noreset")

# vyx_window_command(NAME name LABELS l... COMMAND program args...)
function(vyx_window_command)
  cmake_parse_arguments(ARG "" "NAME" "LABELS;COMMAND" ${ARGN})
  if(VYX_XVFB)
    add_test(NAME ${ARG_NAME} COMMAND ${PROJECT_SOURCE_DIR}/cmake/xvfb-test.sh "${VYX_XVFB_SCREEN}" ${ARG_COMMAND}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(VYX_SANITIZE MATCHES address)
      # What the window system and the GL driver keep for the process is theirs. (No slow
      # unwinding on malloc: the driver's JIT registers its frames under the unwinder's lock
      # and allocates there, which deadlocks a slow unwind.)
      set_tests_properties(${ARG_NAME} PROPERTIES ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/platform/window/tests/lsan_window.supp:print_suppressions=0")
    endif()
  else()
    add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_COMMAND} -E echo "skipped: no Xvfb on this machine")
    set_tests_properties(${ARG_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: no Xvfb")
  endif()
  set_property(TEST ${ARG_NAME} APPEND PROPERTY LABELS window ${ARG_LABELS})
endfunction()

# vyx_window_tests(lib dir prefix labels): the folder's xw_*.cpp as one gtest program run so.
function(vyx_window_tests lib dir prefix labels)
  if(NOT VYX_TESTS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/xw_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support_*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${prefix}_window_tests)
  add_executable(${target} ${sources} ${support})
  target_link_libraries(${target} PRIVATE ${lib} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  vyx_window_command(NAME ${target} LABELS ${labels} COMMAND $<TARGET_FILE:${target}> --gtest_color=no)
endfunction()
