#!/usr/bin/env bash
# Installs what is missing, builds, then runs digisum in lab/ (with the shipped data) or the tests.
#   scripts/setup.sh run [digisum arguments...]
#   scripts/setup.sh test
#   scripts/setup.sh bench        (the benchmark figures against their targets; not a test)
#   scripts/setup.sh fuzz SECONDS
#   scripts/setup.sh package      (the Debian package in build-package/, checked by lintian)
#   scripts/setup.sh web          (the browser's build: static files in build-web/site/)
#   scripts/setup.sh web-serve [PORT]  (that folder served on http://127.0.0.1:PORT/, 8000 unless given)
#   scripts/setup.sh bench-web    (the browser's figures: start, input to stopwatch, tones, sizes)
#   scripts/setup.sh windows      (digisum-windows.zip in build-windows/, cross-built)
#   scripts/setup.sh server [PORT] (the study server with the page, lab/study.db, on 127.0.0.1:PORT, 8080 unless given)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

what=${1:-run}
shift || true
usage="usage: scripts/setup.sh run [limit] | test | fuzz SECONDS | bench | package | web | web-serve [PORT] | bench-web | windows | server [PORT]"
# An unknown command is said before anything is installed or built.
case "$what" in
  run | test | bench | fuzz | package | web | web-serve | bench-web | windows | server) ;;
  *) echo "$usage" >&2; exit 64 ;;
esac

# What building and running need; each other command adds its own tools. No package is named
# for one compiler version: libclang-rt-dev follows the release's clang.
packages=(build-essential cmake pkg-config libsdl2-dev libx11-dev libpng-dev libcairo2-dev unifont)
# The study server: Boost.Beast, Asio and JSON (headers), OpenSSL, SQLite, libpq and zlib (its zip);
# digisum --collect's libcurl.
packages+=(libboost1.81-dev libssl-dev libsqlite3-dev libpq-dev zlib1g-dev libcurl4-openssl-dev)
# The Windows build: the cross compiler of the posix thread model (std::thread), zlib for it, what
# fetches and unpacks the sources of SDL2, libpng, pixman and cairo, NSIS for the installer, the
# pictures' font, and wine with GoogleTest's source and ImageMagick (the pictures compared) for its tests.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev ninja-build nsis fonts-dejavu-core wine wine64
                  googletest imagemagick)
case "$what" in
  test)    packages+=(libgtest-dev xvfb xdotool x11-utils openbox python3 python3-pandas r-base-core clang libclang-rt-dev
                      r-cran-jsonlite r-cran-haven imagemagick postgresql-15 openssl curl
                      "${windows_packages[@]}") ;;
  windows) packages+=("${windows_packages[@]}") ;;
  bench)   packages+=(xvfb xdotool x11-utils libxtst-dev python3-pygame python3-pyglet) ;;
  fuzz)    packages+=(clang libclang-rt-dev) ;;
  package) packages+=(dpkg-dev lintian desktop-file-utils man-db) ;;
  web)     packages=(cmake make emscripten unifont) ;;
  web-serve) packages=(cmake make emscripten unifont python3) ;;
  bench-web) packages+=(emscripten chromium) ;;
  server)  packages+=(emscripten) ;;
esac
# install_missing PACKAGE...: installs those of the packages that are not installed yet.
install_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}
install_missing "${packages[@]}"

build="$top/build"
web="$top/build-web"
# The browser's build: Debian's emscripten (offline: no ports), then its tests' puppeteer-core from
# tests/web/package-lock.json, without the browser it would download (Debian's chromium serves).
build_web() {
  local testing=(-DBUILD_TESTING=OFF)
  [ "${1:-}" != tests ] || testing=(-DBUILD_TESTING=ON -DDIGISUM_SUMCHART="$build/sumchart")
  emcmake cmake -S "$top" -B "$web" -DCMAKE_BUILD_TYPE=Release "${testing[@]}" >/dev/null
  nice -n 10 cmake --build "$web" -j "$(nproc)"
}
npm_install() {
  command -v npm >/dev/null || install_missing npm
  (cd "$top/tests/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}
if [ "$what" != package ] && [ "${what#web}" = "$what" ] && [ "$what" != bench-web ] && [ "$what" != windows ]; then
  # The tests are built when GoogleTest is there; the test command insists on them.
  with_tests=(); [ "$what" != test ] || with_tests=(-DBUILD_TESTING=ON)
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${with_tests[@]}" >/dev/null
  cmake --build "$build" -j "$(nproc)"
fi

# The fuzzers need clang; their build gives the whole tree coverage and the sanitizers. Builds run
# at a lower priority: in the test command the runs that sit through a rest go on beside them.
fuzz="$top/build-fuzz"
fuzz_targets=(panels sheet report script)
build_fuzzers() {
  cmake -S "$top" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIGISUM_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  nice -n 10 cmake --build "$fuzz" -j "$(nproc)" --target fuzzers
}

case "$what" in
  run)
    mkdir -p "$top/lab"
    cp -n "$top/data/DIGISUM.NUM" "$top/data/panels.ptn" "$top/lab/" 2>/dev/null || true
    cd "$top/lab"
    exec "$build/digisum" "$@"
    ;;
  test)
    # The three runs that sit through a five-minute rest in real time (the window, natively and
    # under the sanitizers, and the page's complete run) go on in the background while the rest of
    # the suite and the next builds run; the builds run at a lower priority, so that the subject's
    # side keeps its pace. Each is waited for at the end and its output shown.
    resting=()
    rest_in_background() {  # rest_in_background LOG CTEST-ARGUMENTS...
      ctest "${@:2}" --output-on-failure > "$1" 2>&1 &
      resting+=("$!:$1")
    }
    trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
    rest_in_background "$build/rest.log" --test-dir "$build" -R '^e2e\.window$'
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -E '^e2e\.window$'
    # The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
    cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIGISUM_SANITIZE=ON >/dev/null
    nice -n 10 cmake --build "$top/build-asan" -j "$(nproc)"
    rest_in_background "$top/build-asan/rest.log" --test-dir "$top/build-asan" -R '^e2e\.window$'
    ctest --test-dir "$top/build-asan" --output-on-failure -j "$(nproc)" -E '^e2e\.window$'
    # Each fuzzer replays its committed corpus, earlier crash inputs included, then fuzzes briefly.
    build_fuzzers
    ctest --test-dir "$fuzz" -L fuzz --output-on-failure -j "$(nproc)"
    # The browser's build: the script front's runs under node, the page in chromium.
    install_missing emscripten chromium
    npm_install
    # The page's and the dashboard's code keep the formatter's settings of .prettierrc.json (prettier from package-lock.json).
    "$top/tests/web/node_modules/.bin/prettier" --check "$top/web/page" "$top/server/dashboard"
    build_web tests
    ctest --test-dir "$web" --output-on-failure -j "$(nproc)" -E '^web\.page_complete$'
    # The page's complete run after the others, which time the hand and want the browser alone,
    # beside the Windows build.
    rest_in_background "$web/rest.log" --test-dir "$web" -R '^web\.page_complete$'
    # The Windows programs, cross-built, and their tests under wine.
    nice -n 10 "$top/scripts/windows.sh" build >/dev/null
    "$top/scripts/windows.sh" test
    failed=0
    for run in "${resting[@]}"; do
      wait "${run%%:*}" || failed=1
      cat "${run#*:}"
    done
    trap - EXIT
    exit "$failed"
    ;;
  web)
    build_web
    echo "$web/site"
    ;;
  web-serve)
    build_web
    port=${1:-8000}
    echo "digisum on http://127.0.0.1:$port/ (Ctrl+C ends)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$web/site"
    ;;
  bench-web)
    npm_install
    build_web
    exec node "$top/bench/web_figures.mjs" "$web/site"
    ;;
  windows)
    "$top/scripts/windows.sh" build
    ;;
  server)
    # The page and the server on one port, the study in lab/study.db (made on the first start).
    build_web
    mkdir -p "$top/lab"
    [ -e "$top/lab/study.db" ] || "$build/digisum-server" study create Study --db "$top/lab/study.db" > "$top/lab/study.json"
    port=${1:-8080}
    echo "the study's link: http://127.0.0.1:$port$(sed -n 's/.*"open_link":"\([^"]*\)".*/\1/p' "$top/lab/study.json")"
    echo "(lab/study.json keeps the researcher token; Ctrl+C ends the server)"
    exec "$build/digisum-server" serve --db "$top/lab/study.db" --site "$web/site" --port "$port"
    ;;
  fuzz)
    seconds=${1:?usage: scripts/setup.sh fuzz SECONDS}
    build_fuzzers
    findings="$fuzz/findings/$(date +%Y%m%d-%H%M%S)"  # this run's crash inputs and logs
    workers=$(( $(nproc) / ${#fuzz_targets[@]} > 0 ? $(nproc) / ${#fuzz_targets[@]} : 1 ))
    for target in "${fuzz_targets[@]}"; do
      mkdir -p "$fuzz/corpus/$target" "$findings/$target"
      "$fuzz/${target}_fuzzer" -max_total_time="$seconds" -fork="$workers" \
        -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -artifact_prefix="$findings/$target/" \
        "$fuzz/corpus/$target" "$top/fuzz/corpus/$target" > "$findings/$target.log" 2>&1 &
    done
    wait
    found=0
    for target in "${fuzz_targets[@]}"; do
      n=$(find "$findings/$target" -type f | wc -l)
      found=$((found + n))
      runs=$(grep '^#' "$findings/$target.log" | tail -n 1 | cut -d' ' -f1 | tr -d '#:' || true)
      echo "$target: ${runs:-no} executions, $n findings"
    done
    echo "new corpus entries in $fuzz/corpus/, crash inputs and logs in $findings/"
    [ "$found" = 0 ]
    ;;
  bench)
    # The hand (XTEST) and the peers that figure 2 sets beside digisum.
    cmake -S "$top" -B "$build" >/dev/null
    cmake --build "$build" -j "$(nproc)" --target bench_programs
    exec bash "$top/bench/run.sh" "$build"
    ;;
  package)
    # Installed under /usr, so the data folder compiled in is where the package puts the data.
    pkg="$top/build-package"
    cmake -S "$top" -B "$pkg" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null
    # Everything but the package's path goes to stderr: .ci/run takes the path from stdout.
    cmake --build "$pkg" -j "$(nproc)" >&2
    rm -f "$pkg"/digisum_*.deb
    (cd "$pkg" && cpack -G DEB >&2)
    deb=$(ls "$pkg"/digisum_*.deb)
    lintian --fail-on error "$deb" >&2
    echo "$deb"
    ;;
esac
