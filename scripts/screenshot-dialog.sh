#!/bin/bash
# Takes a picture of the real "Propriétés" dialog: the windows lane's Q32PCX.FIO under Wine,
# on a private Xvfb, showing the sample 640 x 480 photo; writes docs/dialog.png.
#   screenshot-dialog.sh [BUILD_DIR (default build-win)] [OUTPUT (default docs/dialog.png)]
# Needs the windows-lane build (target q32_show_dialog) and ImageMagick's import.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-win}" && pwd)"
output="${2:-$root/docs/dialog.png}"
[ -f "$build/q32_show_dialog.exe" ] || {
    echo "screenshot-dialog.sh: $build/q32_show_dialog.exe missing (cmake --build $build --target q32_show_dialog)" >&2
    exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# What runs on the private display: the dialog held open, the picture, the release.
cat >"$work/shoot.sh" <<'SHOOT'
#!/bin/bash
set -euo pipefail
root="$1" build="$2" work="$3" output="$4"
wine_run=("$root/scripts/wine-run.sh" --prefix "$build/wineprefix")
# Wine draws its own caption and frame when no window manager takes the window.
"${wine_run[@]}" reg add \
    'HKCU\Software\Wine\AppDefaults\q32_show_dialog.exe\X11 Driver' /v Managed /d N /f >/dev/null
cd "$build"
"${wine_run[@]}" ./q32_show_dialog.exe "Z:$work/ready" "Z:$work/release" &
shown=$!
for _ in $(seq 300); do
    [ -s "$work/ready" ] && break
    kill -0 "$shown" 2>/dev/null || { echo "the dialog did not open" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/ready" ] || { echo "the dialog did not open" >&2; exit 1; }
sleep 1  # the first paint
read -r left top width height < <(tr -d "\r" <"$work/ready")
margin=0
import -window root -crop "$((width + 2 * margin))x$((height + 2 * margin))+$((left - margin))+$((top - margin))" \
    +repage "$output"
touch "$work/release"
wait "$shown"
SHOOT
chmod +x "$work/shoot.sh"

mkdir -p "$(dirname "$output")"
env -u DISPLAY "$root/scripts/with-display.sh" "$work/shoot.sh" "$root" "$build" "$work" "$output"
echo "wrote $output"
