#!/bin/bash
# The windows lane's GIF, TIFF, JPEG and WebP libraries: Debian's source packages of
# giflib, tiff, libjpeg-turbo and libwebp, fetched with apt-get (checked against the
# archive's signed index like any package), Debian's patches applied, unpacked into
# /usr/local/src/q32pcx/<package>, where tools/q32pcx/formats_win.cmake builds them with
# the lane's cross compiler. The machine's apt sources are read, never changed: the deb-src
# lines live in a private state folder for this download. A package whose source is missing
# leaves the windows lane's tool without that format (refused by name), so a failure here
# only warns.
set -uo pipefail

root=${Q32PCX_CODEC_SOURCES:-/usr/local/src/q32pcx}
# package, and a file that shows its source is unpacked
packages=("giflib gif_lib.h" "tiff libtiff/tiffio.h" "libjpeg-turbo jpeglib.h" "libwebp src/webp/decode.h")

missing=()
for entry in "${packages[@]}"; do
    read -r package marker <<<"$entry"
    [ -f "$root/$package/$marker" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

warn() { echo "codec sources: $*; the windows lane's q32pcx.exe refuses the formats whose library is missing" >&2; }
[ "$(id -u)" -eq 0 ] || { warn "run scripts/install-deps.sh as root to unpack them"; exit 0; }

work=$(mktemp -d) || { warn "no temporary folder"; exit 0; }
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/sources"
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed -e 's/^Types:.*/Types: deb-src/' "$file" > "$work/sources/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$work/sources/main.list"
fi
apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources"
     -o "Dir::State::Lists=$work/lists")
apt-get "${apt[@]}" update -q >"$work/update.log" 2>&1 || { warn "apt-get update of the source index failed"; exit 0; }

for package in "${missing[@]}"; do
    download="$work/$package"
    mkdir -p "$download"
    # The newest version first; the release's own when a newer one's files are not there.
    (cd "$download" && { apt-get "${apt[@]}" source --download-only -q "$package" ||
                         apt-get "${apt[@]}" source --download-only -q "$package/bookworm"; }) \
        >"$work/$package.log" 2>&1 || { warn "apt-get source $package failed"; continue; }
    orig=$(ls "$download/${package}"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)
    debian=$(ls "$download/${package}"_*.debian.tar.* 2>/dev/null | sort | tail -1)
    [ -n "$orig" ] && [ -n "$debian" ] || { warn "$package: unexpected layout"; continue; }
    unpacked="$download/unpacked"
    mkdir "$unpacked" && tar -xf "$orig" -C "$unpacked" --strip-components=1 && tar -xf "$debian" -C "$unpacked" ||
        { warn "cannot unpack $orig"; continue; }
    if [ -s "$unpacked/debian/patches/series" ]; then
        (cd "$unpacked" && while read -r patch _; do
            case "$patch" in ''|'#'*) continue ;; esac
            patch -p1 -s < "debian/patches/$patch" || exit 1
        done < debian/patches/series) || { warn "$package: Debian's patches do not apply"; continue; }
    fi
    dest="$root/$package"
    mkdir -p "$root" && rm -rf "$dest.new" && mv "$unpacked" "$dest.new" && rm -rf "$dest" && mv "$dest.new" "$dest" ||
        { warn "cannot install $package into $dest"; continue; }
    echo "$package source unpacked into $dest ($(basename "$orig"))"
done
exit 0
