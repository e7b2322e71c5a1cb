#!/usr/bin/env bash
# The Windows build, run by scripts/setup.sh (which installs the cross compiler, wine and the rest):
#   scripts/windows.sh build   cross-builds digisum.exe and sumchart.exe in build-windows/ and makes
#                              build-windows/digisum-windows.zip
#   scripts/windows.sh test    the Windows tests under wine (after build)
# SDL2, libpng, pixman and cairo are not packaged for MinGW: their Debian sources are fetched with
# apt-get source through an apt configuration of this build's own (the system's is left as it is),
# checked, and cross-built once into build-windows/deps, which later runs reuse.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build-windows"
deps="$out/deps"
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))

# The Debian sources and the SHA-256 of their upstream tarballs. apt checks each downloaded file
# against the signed archive index, dpkg-source the .dsc's checksums; these pins also hold the
# upstream code itself to what was tried, whatever Debian revision the archive carries.
sdl_source=libsdl2=2.26.5+dfsg-1
sdl_orig=b3f2c822151804125d08db94c65852f711c2e5df2145a59da120748dc32eb9c3
png_source=libpng1.6
png_orig=a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441
# pixman's Debian diff (a format 1.0 package) is missing from the archive (404): its .dsc and
# upstream tarball are fetched alone, each checked by apt against the signed index, and the tarball
# unpacked as released.
pixman_source=pixman=0.42.2-1
pixman_orig=ea1480efada2fd948bc75366f7c349e1c96d3297d09a3fe62626e38e234a625e
cairo_source=cairo=1.16.0-7
cairo_orig=5e7b29b3f113ef870d1e3ecf8adf21f923396401604bda16d44be45e66052331

export DIGISUM_WINDOWS_DEPS="$deps/prefix"
# wine's prefix in the build folder; no installers of its own offered (Mono, Gecko), no menus made on Linux.
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="

# apt_source PACKAGE[=VERSION] ORIG_SHA256 [orig]: the source unpacked into deps/src/, its orig
# tarball checked; with "orig", the .dsc and the orig tarball alone, the tarball unpacked as released.
apt_source() {
  local apt="$deps/apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
  cat > "$apt/sources.list.d/debian-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  cat > "$apt/apt.conf" <<EOF
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
Debug::NoDropPrivs "true";
APT::Sandbox::User "root";
EOF
  export APT_CONFIG="$apt/apt.conf"
  [ -e "$apt/updated" ] || { apt-get update -qq && touch "$apt/updated"; }
  local name=${1%%=*} orig
  rm -rf "$deps/src/$name"[-_]*
  if [ "${3:-}" = orig ]; then
    (cd "$deps/src" && apt-get source --download-only --dsc-only -qq "$1" >/dev/null &&
      apt-get source --download-only --tar-only -qq "$1" >/dev/null)
  else
    (cd "$deps/src" && apt-get source --download-only -qq "$1" >/dev/null)
  fi
  unset APT_CONFIG
  orig=$(ls "$deps/src/$name"_*.orig.tar.*)
  echo "$2  $orig" | sha256sum --check --quiet
  grep -q "^ $2 [0-9]* ${orig##*/}\$" "$deps/src/$name"_*.dsc
  if [ "${3:-}" = orig ]; then
    tar -xf "$orig" -C "$deps/src"
  else
    (cd "$deps/src" && dpkg-source -x "$name"_*.dsc >/dev/null)
  fi
}

# The static SDL2 with only what digisum uses: windows, the software renderer, events, timers and
# threads, and the sound through WASAPI, DirectSound or the disk writer (the tests).
build_sdl() {
  [ -e "$deps/prefix/lib/libSDL2.a" ] && return
  apt_source "$sdl_source" "$sdl_orig"
  local off=(JOYSTICK HAPTIC HIDAPI SENSOR POWER FILESYSTEM LOCALE MISC TEST TESTS SHARED OPENGL OPENGLES
             VULKAN RENDER_D3D XINPUT)
  local options=()
  for o in "${off[@]}"; do options+=("-DSDL_$o=OFF"); done
  cmake -S "$deps"/src/libsdl2-*/ -B "$deps/build-sdl" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DSDL_STATIC=ON -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_DIRECTX=ON -DSDL_WASAPI=ON -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON -DSDL_OFFSCREEN=OFF \
    -DSDL_DUMMYVIDEO=ON -DSDL_CCACHE=OFF "${options[@]}" >/dev/null
  cmake --build "$deps/build-sdl" -j "$jobs" >/dev/null
  cmake --install "$deps/build-sdl" >/dev/null
}

build_png() {
  [ -e "$deps/prefix/lib/libpng.a" ] && return
  apt_source "$png_source" "$png_orig"
  cmake -S "$deps"/src/libpng1.6-*/ -B "$deps/build-png" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON >/dev/null
  cmake --build "$deps/build-png" -j "$jobs" >/dev/null
  cmake --install "$deps/build-png" >/dev/null
}

# pixman and cairo, static, with what sumchart draws: PNG through libpng, PDF, and Windows' fonts.
build_cairo() {
  [ -e "$deps/prefix/lib/libcairo.a" ] && return
  local host=(--host=x86_64-w64-mingw32 --prefix="$deps/prefix" --enable-static --disable-shared)
  export PKG_CONFIG_LIBDIR="$deps/prefix/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig"
  # Their own warnings (-w) are not this build's to mend.
  export CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -w" CPPFLAGS="-I$deps/prefix/include" LDFLAGS="-L$deps/prefix/lib"
  # libpng's build writes no .pc: its flags given as pkg-config would have given them
  export png_REQUIRES=libpng png_CFLAGS="-I$deps/prefix/include" png_LIBS="-lpng16 -lz"
  apt_source "$pixman_source" "$pixman_orig" orig
  (cd "$deps"/src/pixman-*/ && ./configure -q "${host[@]}" --disable-gtk --disable-libpng --disable-openmp \
    >/dev/null && make -s -C pixman -j "$jobs" install >/dev/null && make -s install-pkgconfigDATA >/dev/null)
  apt_source "$cairo_source" "$cairo_orig"
  # Debian's patches of the build files (maintainer mode, the shared library's exports) do not
  # concern a static build: the released configure and Makefile.in stand, not remade by automake.
  (cd "$deps"/src/cairo-*/ && touch aclocal.m4 && touch configure && find . -name Makefile.in -exec touch {} + &&
    touch config.h.in && ./configure -q "${host[@]}" --enable-win32 --enable-win32-font --enable-png \
    --enable-pdf --disable-ps --disable-svg --disable-script --disable-interpreter --disable-xlib --disable-xcb \
    --disable-ft --disable-fc --disable-gobject --disable-trace --disable-full-testing >/dev/null &&
    make -s -C src -j "$jobs" install >/dev/null)
  unset PKG_CONFIG_LIBDIR CC CFLAGS CPPFLAGS LDFLAGS png_REQUIRES png_CFLAGS png_LIBS
}

# The licences of what the programs link in, for the zip's licences/ folder.
licences() {
  local sdl png pixman cairo
  sdl=$(ls -d "$deps"/src/libsdl2-*/) png=$(ls -d "$deps"/src/libpng1.6-*/)
  pixman=$(ls -d "$deps"/src/pixman-*/) cairo=$(ls -d "$deps"/src/cairo-*/)
  echo "SDL2=${sdl}LICENSE.txt;libpng=${png}LICENSE;pixman=${pixman}COPYING;cairo=${cairo}COPYING;zlib=/usr/share/doc/libz-mingw-w64-dev/copyright"\
";mingw-w64=/usr/share/doc/mingw-w64-common/copyright;gcc-runtime=/usr/share/doc/gcc-mingw-w64-base/copyright"\
";unifont=/usr/share/doc/unifont/copyright;DejaVu=/usr/share/doc/fonts-dejavu-core/copyright"
}

# digisum.exe's icon: the desktop icon's drawing, by make_icon built for this machine.
make_icon() {
  c++ -std=c++20 -O2 "$top/tools/make_icon.cpp" $(pkg-config --cflags --libs libpng) -o "$deps/make_icon"
  "$deps/make_icon" "$top/data/panels.ptn" "$out/digisum.ico"
}

build_programs() {
  build_sdl
  build_png
  build_cairo
  make_icon
  cmake -S "$top" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DDIGISUM_WINDOWS_LICENCES="$(licences)" \
    -DDIGISUM_WINDOWS_ICON="$out/digisum.ico" >/dev/null
  cmake --build "$out" -j "$jobs"
}

# A wine server that stays for the whole suite: else every test process starts one and takes
# seconds. The first start makes the prefix (some 25 seconds).
# The server keeps the registry in memory and writes it out only as it ends: it is ended once after
# the prefix is made, so that the tests that copy the prefix find it whole (system.reg and the rest),
# then started again with wine's services, which no test's output must be left holding.
start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true  # a server that is there already stays
  wine wineboot --init </dev/null >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p </dev/null >/dev/null 2>&1
  wine wineboot </dev/null >/dev/null 2>&1
  trap 'wineserver -k 2>/dev/null || true' EXIT
}

case "${1:-build}" in
  build)
    build_programs
    echo "$out/digisum-windows.zip"
    ;;
  test)
    start_wine
    ctest --test-dir "$out" --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: scripts/windows.sh build | test" >&2
    exit 64
    ;;
esac
