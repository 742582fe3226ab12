# The online SDK's programs link its library (and through it libtomcrypt); the game's online layer
# is measured over it.
set(bench_libraries vyx_zq vyx_zqtest vyx_game)
# The media survey's benchmark writes its Ogg files with libvorbisenc.
if(TARGET PkgConfig::VXM_VORBISENC)
  list(APPEND bench_libraries PkgConfig::VXM_VORBISENC)
endif()
