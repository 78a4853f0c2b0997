#!/bin/bash
# The windows lane's third-party libraries (libimagequant; giflib, tiff, libjpeg-turbo and
# libwebp): Debian's source packages of them, fetched with apt-get (checked against the
# archive's signed index like any package), patched with Debian's own patches and
# unpacked each into /usr/local/src/q32pcx/NAME, where tools/q32pcx/quantize.cmake and
# tools/q32pcx/formats_win.cmake build them with the lane's cross compiler.
# The machine's own apt sources are read, never changed: the deb-src lines live in a
# private state folder for this one download. Without a library the windows lane's tool
# is built without what it gives, so a failure here only warns.
#   unpack-debian-sources.sh [SOURCE-PACKAGE...]   (default: all of them)
set -uo pipefail

root=${Q32PCX_CODEC_SOURCES:-/usr/local/src/q32pcx}
# Source package, folder, a file that shows the unpacked tree is complete, and what the
# windows lane's q32pcx.exe goes without when it is missing (a format is refused by name).
table=(
    "libimagequant|${Q32PCX_IMAGEQUANT_SOURCE:-$root/libimagequant}|libimagequant.c|--colors and --palette"
    "giflib|$root/giflib|gif_lib.h|GIF"
    "tiff|$root/tiff|libtiff/tiffio.h|TIFF"
    "libjpeg-turbo|$root/libjpeg-turbo|jpeglib.h|JPEG"
    "libwebp|$root/libwebp|src/webp/decode.h|WebP"
)

warn() { echo "$1 source: $2; the windows lane's q32pcx.exe is built without $3" >&2; }

# The entries asked for and not unpacked yet.
wanted=()
for entry in "${table[@]}"; do
    IFS='|' read -r package dest marker _ <<< "$entry"
    if [ $# -gt 0 ]; then
        case " $* " in *" $package "*) ;; *) continue ;; esac
    fi
    [ -f "$dest/$marker" ] || wanted+=("$entry")
done
[ ${#wanted[@]} -eq 0 ] && exit 0

warn_all() {
    for entry in "${wanted[@]}"; do
        IFS='|' read -r package _ _ lacks <<< "$entry"
        warn "$package" "$1" "$lacks"
    done
    exit 0
}
[ "$(id -u)" -eq 0 ] || warn_all "run scripts/install-deps.sh as root to unpack it"

work=$(mktemp -d) || warn_all "no temporary folder"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/sources"
# The machine's deb entries, as deb-src.
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed -e 's/^Types:.*/Types: deb-src/' "$file" > "$work/sources/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$work/sources/main.list"
fi
apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources"
     -o "Dir::State::Lists=$work/lists")
apt-get "${apt[@]}" update -q >"$work/update.log" 2>&1 || warn_all "apt-get update of the source index failed"

# One package: download, unpack, patch, then move into place whole. Returns the reason
# on failure.
unpack() {
    local package=$1 dest=$2 marker=$3 download="$work/$1"
    # The newest version first; a mirror that lags behind the index (a security update
    # listed but not served yet) gets the newest one it has.
    local version fetched=false
    for version in "" $(apt-cache "${apt[@]}" showsrc "$package" 2>/dev/null \
                        | sed -n 's/^Version: //p' | sort -u -r -V); do
        rm -rf "$download" && mkdir -p "$download" || { echo "no temporary folder"; return 1; }
        if (cd "$download" && apt-get "${apt[@]}" source --download-only -q "$package${version:+=$version}") \
            >>"$download.log" 2>&1; then
            fetched=true
            break
        fi
    done
    $fetched || { echo "apt-get source $package failed"; return 1; }
    cd "$download" || return 1
    local orig debian
    orig=$(ls "${package}"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)
    debian=$(ls "${package}"_*.debian.tar.* 2>/dev/null | head -1)
    if [ -z "$orig" ] || [ -z "$debian" ]; then
        echo "the source package has an unexpected layout"; return 1
    fi
    mkdir unpacked && tar -xf "$orig" -C unpacked --strip-components=1 && tar -xf "$debian" -C unpacked \
        || { echo "cannot unpack $orig"; return 1; }
    if [ -s unpacked/debian/patches/series ]; then
        (cd unpacked && while read -r patch _; do
            case "$patch" in ''|'#'*) continue ;; esac
            patch -p1 -s --no-backup-if-mismatch < "debian/patches/$patch" || exit 1
        done < debian/patches/series) || { echo "Debian's patches do not apply"; return 1; }
    fi
    [ -f "unpacked/$marker" ] || { echo "the source package has no $marker"; return 1; }
    mkdir -p "$(dirname "$dest")" && rm -rf "$dest.new" && mv unpacked "$dest.new" \
        && rm -rf "$dest" && mv "$dest.new" "$dest" || { echo "cannot install it into $dest"; return 1; }
    echo "$package source unpacked into $dest ($(ls ./*.dsc | sed "s|^./||"))" >&2
}

for entry in "${wanted[@]}"; do
    IFS='|' read -r package dest marker lacks <<< "$entry"
    if ! reason=$(unpack "$package" "$dest" "$marker"); then
        warn "$package" "$reason" "$lacks"
    fi
done
exit 0
