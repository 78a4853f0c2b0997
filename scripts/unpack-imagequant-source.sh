#!/bin/bash
# The windows lane's libimagequant: Debian's source package of it, fetched with apt-get
# (checked against the archive's signed index like any package) and unpacked into
# /usr/local/src/q32pcx/libimagequant, where tools/q32pcx/quantize.cmake looks for it.
# The machine's own apt sources are read, never changed: the deb-src lines live in a
# private state folder for this one download. Without the source the windows lane's
# tool is built without --colors and --palette, so a failure here only warns.
set -uo pipefail

dest=${Q32PCX_IMAGEQUANT_SOURCE:-/usr/local/src/q32pcx/libimagequant}
[ -f "$dest/libimagequant.c" ] && exit 0

warn() { echo "libimagequant source: $*; the windows lane's q32pcx.exe is built without --colors and --palette" >&2; exit 0; }
[ "$(id -u)" -eq 0 ] || warn "run scripts/install-deps.sh as root to unpack it"

work=$(mktemp -d) || warn "no temporary folder"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/sources" "$work/download"
# The machine's deb entries, as deb-src.
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && sed -e 's/^Types:.*/Types: deb-src/' "$file" > "$work/sources/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
    sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$work/sources/main.list"
fi
apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources"
     -o "Dir::State::Lists=$work/lists")
apt-get "${apt[@]}" update -q >"$work/update.log" 2>&1 || warn "apt-get update of the source index failed"
(cd "$work/download" && apt-get "${apt[@]}" source --download-only -q libimagequant) \
    >"$work/source.log" 2>&1 || warn "apt-get source libimagequant failed"

cd "$work/download" || exit 1
orig=$(ls libimagequant_*.orig.tar.* 2>/dev/null | head -1)
debian=$(ls libimagequant_*.debian.tar.* 2>/dev/null | head -1)
[ -n "$orig" ] && [ -n "$debian" ] || warn "the source package has an unexpected layout"
mkdir unpacked && tar -xf "$orig" -C unpacked --strip-components=1 && tar -xf "$debian" -C unpacked \
    || warn "cannot unpack $orig"
if [ -s unpacked/debian/patches/series ]; then
    (cd unpacked && while read -r patch _; do
        case "$patch" in ''|'#'*) continue ;; esac
        patch -p1 -s < "debian/patches/$patch" || exit 1
    done < debian/patches/series) || warn "Debian's patches do not apply"
fi
[ -f unpacked/libimagequant.c ] || warn "the source package has no libimagequant.c"
mkdir -p "$(dirname "$dest")" && rm -rf "$dest.new" && mv unpacked "$dest.new" && mv "$dest.new" "$dest" \
    || warn "cannot install it into $dest"
echo "libimagequant source unpacked into $dest ($orig)"
