# The online SDK's programs link its library (and through it libtomcrypt); the game's online layer
# is measured over it.
set(bench_libraries vyx_zq vyx_zqtest vyx_game)
