#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and CI use.
set -euo pipefail

# libvorbis-dev brings libvorbisfile (the audio kit's Ogg decoder) and libvorbisenc (its tests
# generate their Ogg streams with it); libpng-dev the sample content's images and their check.
# libtomcrypt-dev and libtommath-dev: the online SDK's crypto library and its big-number back end.
# libegl-dev, libgles-dev, libegl-mesa0 and libgl1-mesa-dri: the render device (EGL and OpenGL ES, and
# the Mesa driver whose surfaceless display and software rasteriser the GL tests run on).
# libcurl4-openssl-dev: the online SDK's HTTP transfers (brings libcurl4 of the same version).
# nftables and vde2: the peer-network tests' NATs and loss (nft), and their delayed links (vde_switch, wirefilter).
# libx11-dev: the game window's Xlib calls (SDL2 draws it on X11); xvfb and xauth: the virtual X
# server the window tests and the README's main command run on without a screen (xvfb-run);
# libxtst-dev: the window tests press the mouse through the X server's test extension.
# libfreetype-dev, libharfbuzz-dev, libfontconfig-dev and fonts-dejavu-core: the interface's text
# (faces, shaping, font names to files, and the fonts every name falls back to).
# liblitehtml-dev and libgumbo-dev: the interface kit's web view lays pages out with litehtml
# (which parses with gumbo).
# libtag1-dev: the media survey reads the music folder's tags (artist, play counts, last played)
# with TagLib. libjpeg62-turbo-dev: the social photo is sent as JPEG. nlohmann-json3-dev: the
# sign-in provider's answers, the sealed social session and the platform store's
# messages (and the test store's) are JSON.
# xdg-utils: xdg-email, the desktop's mail composer the game's mailer hands its mails to.
# libsqlite3-dev: the save store's file; libsecret-1-dev: the account password blocks in the Secret
# Service; gnome-keyring and dbus-daemon: the keyring test's session bus and secret service.
# libssl-dev: libcrypto's SHA-256 for the content downloads' running digest (the processor's SHA
# instructions; libtomcrypt's portable code took longer than the download itself).
# lld-14: the linker of the sanitizer trees (clang), several times quicker than the default.
packages=(
  cmake ninja-build g++ clang-14 libclang-rt-14-dev lld-14 pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  valgrind librapidxml-dev zlib1g-dev
  libminizip-dev libsdl2-dev libsndfile1-dev libvorbis-dev libogg-dev libpng-dev
  libeigen3-dev libglm-dev libopenscenegraph-dev
  libtomcrypt-dev libtommath-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  libcurl4-openssl-dev libssl-dev
  nftables vde2
  libx11-dev xvfb xauth libxtst-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev fonts-dejavu-core
  liblitehtml-dev libgumbo-dev
  libtag1-dev libjpeg62-turbo-dev nlohmann-json3-dev
  xdg-utils
  libsqlite3-dev libsecret-1-dev gnome-keyring dbus-daemon
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
