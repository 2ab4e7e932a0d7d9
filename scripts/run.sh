#!/usr/bin/env bash
# Installs what is missing, builds, and starts the launcher.
# With a display ($DISPLAY set) the launcher simply starts there. Without one
# a virtual X server (Xvfb) with a tray host (trayer) is started on a free
# display number; the launcher runs there, screenshots show it, and Ctrl+C
# (or the launcher's Exit) ends the launcher and the virtual display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
build=${KOVRA_BUILD_DIR:-$here/build}
launcher="$build/bin/Kovra_Launcher"

if [[ -n "${DISPLAY:-}" ]]; then
  echo "run: starting $launcher on display $DISPLAY"
  exec "$launcher"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kovra-run.XXXXXX")
# shellcheck source=virtual-desktop.sh
. "$here/scripts/virtual-desktop.sh"
kovra_end_on_exit "$work"
kovra_start_xvfb "$work" run || exit 1
# Without the panel the launcher still runs; its tray icon then waits.
kovra_start_trayer "$work" run || true

"$launcher" &
launcher_pid=$!
pids+=("$launcher_pid")
echo "run: no display was set, so the launcher runs on the virtual display $DISPLAY (Xvfb, tray host trayer)"

# Wait for the tray icon to sit in trayer's panel before taking pictures.
for _ in $(seq 150); do
  xwininfo -root -tree 2>/dev/null | grep -A3 '("panel" "trayer")' | grep -q 'Kovra_Launcher' && break
  kill -0 "$launcher_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 2
shots="$build/screenshots"
mkdir -p "$shots"
import -window root "$shots/kovra-launcher.png"
echo "run: screenshot of the desktop with the tray icon: $shots/kovra-launcher.png"

# Show the hot key at work: Alt+Q opens the tray menu at the pointer. The
# launcher ignores the key while it rebuilds its list, so try a few times.
xdotool mousemove 500 300
for _ in 1 2 3 4 5; do
  xdotool key alt+q
  sleep 1.5
  if xwininfo -root -children | grep -q '"Launcher".*+500+300'; then
    import -window root "$shots/kovra-tray-menu.png"
    echo "run: screenshot after Alt+Q (tray menu at the pointer): $shots/kovra-tray-menu.png"
    xdotool key Escape
    break
  fi
done

cat <<MSG
run: the launcher keeps running on $DISPLAY. From another shell, for example:
       DISPLAY=$DISPLAY xdotool mousemove 400 300 key alt+q    # open the tray menu
       DISPLAY=$DISPLAY import -window root /tmp/kovra.png     # take a picture
     Its settings files are written beside the executable ($build/bin/).
     Press Ctrl+C here to end it and the virtual display.
MSG
wait "$launcher_pid" || true
