# The kit's frames on the surfaceless EGL device, beside the game's sprite renderer.
set(bench_libraries vyx_kit vyx_game)
