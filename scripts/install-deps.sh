#!/bin/bash
# Installs the Debian packages that the build and the tests need, and only those
# that are missing. Run as root (apt-get); otherwise prints the command and stops.
set -euo pipefail

# One package a line; ":i386" packages need the i386 architecture.
packages=(
    # native lane
    cmake g++ make pkg-config
    googletest libgtest-dev libbenchmark-dev libpng-dev libimagequant-dev
    # the PNG writer's deflate of images that are one band, the PNG reader's inflate
    libdeflate-dev libisal-dev
    # the tool's GIF, TIFF, JPEG and WebP codecs (BMP and TGA are its own code)
    libgif-dev libtiff-dev libjpeg62-turbo-dev libwebp-dev
    clang libclang-rt-14-dev
    # the tool's failed writes checked under valgrind (tests/tool/png_test.py)
    valgrind
    # windows lane
    g++-mingw-w64-i686 binutils-mingw-w64-i686
    # zlib for the windows lane's libtiff (cross-built from Debian's source)
    libz-mingw-w64-dev
    wine wine32:i386
    # a display for the dialogs under Wine
    xvfb xauth x11-apps
    # cross-checks against independent PCX tools
    imagemagick netpbm python3 python3-pil
    # the benchmarks' timing
    hyperfine
    # the page (make web): Emscripten, and its tests in the system's Chromium through npm's
    # Playwright
    emscripten nodejs npm chromium
    # the desktop front ends: the gdk-pixbuf loader, its tools and Python bindings, the MIME
    # database; binutils' readelf for the install test
    libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin python3-gi gir1.2-gdkpixbuf-2.0 shared-mime-info
    binutils
    # the tool's man page and completions read by man and the shells, and the batches
    # recipe run through GNU parallel (tests/tool/install_test.py, batch_test.py)
    man-db groff-base bash-completion zsh fish parallel
)

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ] ||
        # Some builds of nodejs (NodeSource's) bring npm with them instead of the package.
        { [ "$1" = npm ] && command -v npm >/dev/null; }
}

missing=()
for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
done
# The windows lane's libimagequant and image codecs come as Debian source, after the
# packages.
unpack_source="$(dirname "$0")/unpack-debian-sources.sh"
if [ ${#missing[@]} -eq 0 ]; then
    exec "$unpack_source"
fi

need_i386=false
for package in "${missing[@]}"; do
    case "$package" in *:i386) need_i386=true ;; esac
done
has_i386() { dpkg --print-foreign-architectures | grep -qx i386; }

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Install them as root with:" >&2
    if $need_i386 && ! has_i386; then
        echo "  dpkg --add-architecture i386 &&" >&2
    fi
    echo "  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if $need_i386 && ! has_i386; then
    dpkg --add-architecture i386
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
"$unpack_source"
