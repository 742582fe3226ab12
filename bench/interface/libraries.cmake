# The kit's frames on the surfaceless EGL device, beside the game's sprite renderer; the save
# store on a real SQLite file beside plain SQLite doing the same rows.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
set(bench_libraries vyx_kit vyx_game vyx_shell vyx_play vyx_profileui PkgConfig::BENCH_SQLITE)
# The front-end frames bring the game's world up on the built data folder.
cmake_language(DEFER CALL target_compile_definitions bench_interface PRIVATE VQ_GAME_DATA="${CMAKE_BINARY_DIR}/data")
cmake_language(DEFER CALL add_dependencies bench_interface game_data)
# The photo booth's capture (profile_avatar_bench.cpp).
list(APPEND bench_libraries vyx_profileui)
# The store front's refresh (online_store_bench.cpp), the artist lists' sort
# (online_artists_bench.cpp) and the leaderboard screens' read against the in-process lobby
# (online_boards_bench.cpp).
list(APPEND bench_libraries vyx_onlineui vyx_zqtest)
