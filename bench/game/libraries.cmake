# The headless song benchmark builds its 3-minute song with the content tool from the sample
# content's source; both are named to the program once it exists.
set(bench_libraries)
cmake_language(DEFER CALL target_compile_definitions bench_game PRIVATE
  VQ_CONTENT_SOURCE="${PROJECT_SOURCE_DIR}/content/game" VQ_CONTENT_TOOL="$<TARGET_FILE:vqcontent>")
cmake_language(DEFER CALL add_dependencies bench_game vqcontent)
# window_probe (bench/game/window_probe): raw GL triangles on the game window, the bar of
# tunelark --window --fps-report; run by hand under Xvfb.
add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe/window_probe.cpp)
target_link_libraries(window_probe PRIVATE vyx_platform)
