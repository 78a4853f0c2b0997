#!/bin/bash
# make web: the page as a static folder, build-web/ by default (index.html, the scripts,
# q32pcx.js and q32pcx.wasm, the vendored zip library). What building needs stays in
# its .work/ folder: Emscripten's cache, the CMake build, the npm packages.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
site="${1:-$top/build-web}"
work="$site/.work"
mkdir -p "$work/npm" "$site/vendor"

# Debian's Emscripten keeps a read-only cache; ours is built once under build-web/.
# Its JavaScript optimizer needs Debian's node-acorn, which lives in /usr/share/nodejs.
export EM_CACHE="$work/em-cache" EM_FROZEN_CACHE= EMCC_CORES="${JOBS:-4}"
export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
emcmake cmake -S "$top" -B "$work/cmake" -DQ32_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
    -Wno-dev >/dev/null
cmake --build "$work/cmake" --target q32pcx_web -j "${JOBS:-4}"

# The zip library (and the browser tests' driver) exactly as the lock file names them.
# npm ci again only when the lock file changed since the last one.
cp "$top/web/package.json" "$top/web/package-lock.json" "$work/npm/"
stamp="$work/npm/node_modules/.q32pcx-lock"
if ! cmp -s "$top/web/package-lock.json" "$stamp" 2>/dev/null; then
    (cd "$work/npm" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$top/web/package-lock.json" "$stamp"
fi

cp "$work/cmake/q32pcx.js" "$work/cmake/q32pcx.wasm" "$site/"
cp "$top"/web/page/*.html "$top"/web/page/*.js "$top"/web/page/*.css "$site/"
cp "$work/npm/node_modules/fflate/umd/index.js" "$site/vendor/fflate.js"
cp "$work/npm/node_modules/fflate/LICENSE" "$site/vendor/fflate-LICENSE.txt"
echo "The page is in $site (make web-serve to try it)"
