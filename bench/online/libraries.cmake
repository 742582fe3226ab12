# The online SDK's programs link its library (and through it libtomcrypt).
set(bench_libraries vyx_zq vyx_zqtest)
