# Sourced by scripts that need a desktop of their own when none is there: a
# virtual X server (Xvfb) on a free display number and a tray host (trayer).
# Each started process is appended to the "pids" array; kovra_end_on_exit
# ends them (last started first) and removes the work folder when the script
# ends. Logs go to <work>/xvfb.log and <work>/trayer.log.

pids=()

# kovra_end_on_exit <work folder>: on exit, Ctrl+C or TERM.
kovra_end_on_exit() {
  kovra_work=$1
  trap kovra_end_started EXIT
  trap 'exit 130' INT TERM
}

kovra_end_started() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$kovra_work"
}

# kovra_start_xvfb <work folder> <name for messages>: exports DISPLAY.
kovra_start_xvfb() {
  local work=$1 who=$2
  # Xvfb picks a free display number itself and writes it to fd 3.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  [[ -s "$work/display" ]] || { echo "$who: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  # Reported is not yet answering: wait until a client can connect.
  for _ in $(seq 100); do
    xdpyinfo >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "$who: Xvfb on $DISPLAY does not answer:" >&2
  cat "$work/xvfb.log" >&2
  return 1
}

# kovra_tray_panel: the window id of trayer's panel on $DISPLAY, if any.
kovra_tray_panel() {
  xwininfo -root -tree 2>/dev/null | awk '/\("panel" "trayer"\)/ { print $1; exit }'
}

# kovra_start_trayer <work folder> <name for messages>: waits for its panel.
kovra_start_trayer() {
  local work=$1 who=$2
  trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
    --transparent false --tint 0x808080 >"$work/trayer.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [[ -n "$(kovra_tray_panel)" ]] && return 0
    sleep 0.1
  done
  echo "$who: trayer did not show its panel" >&2
  return 1
}
