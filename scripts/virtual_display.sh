# Sourced by the scripts that run the window program on a virtual display (run.sh,
# window_and_page.sh). start_virtual_display FOLDER starts Xvfb on a display number that it
# picks itself, waits until it accepts clients, exports DISPLAY and sets xvfb_pid, which the
# caller stops; a server that does not start ends the script with what it said.
start_virtual_display() {
  local folder=$1
  # -noreset: otherwise, whenever its last client leaves, it starts afresh and resets the
  # connections that arrive meanwhile (a program started just after another ended).
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset >"$folder/display" \
    2>"$folder/xvfb.log" &
  xvfb_pid=$!
  # It writes the number once it accepts clients.
  for _ in $(seq 300); do
    [ -s "$folder/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! [ -s "$folder/display" ]; then
    echo "$(basename "$0"): the virtual display did not start:" >&2
    cat "$folder/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$folder/display")"
}
