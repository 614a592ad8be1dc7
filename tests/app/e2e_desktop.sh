# Sourced by the end-to-end scripts that run the real program: a private home, session bus and
# keyring, a local-network pairing stored as the application stores it, the program itself and
# the port its listener took. Needs `set -euo pipefail` and the X11 test session.

# Exits 77 (skipped) outside the X11 test session.
e2e_require_session() {
  if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
    echo "needs the X11 test session; skipped"
    exit 77
  fi
}
e2e_require_session
e2e_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts" && pwd)
e2e_tests=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# How long a step may take on a loaded machine before the test gives up on it: it ends a wait
# for something that never comes, so a busy machine must never reach it.
e2e_bound=${WM_E2E_BOUND_SECONDS:-120}
e2e_pids=()
e2e_home=$(mktemp -d)
# Removed by e2e_cleanup, or once this script has ended when it was killed (no trap runs).
"$e2e_scripts/remove-when-gone.sh" "$$" "$e2e_home"
# Whether process $1 still runs and is one this script started: this shell's child or grandchild
# (a program under strace). A number whose process ended goes to the next process started
# anywhere on the machine once the numbers come round (every 32768 on a usual system, a few
# minutes into a test suite): that may be another session's X server.
e2e_ours() {
  local pid=$1 stat state parent _
  for _ in 1 2 3 4 5 6 7 8; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
    read -r state parent _ <<<"${stat##*) }"
    [ "$pid" = "$1" ] && [ "$state" = Z ] && return 1
    [ "$parent" = "$$" ] && return 0
    [ "$parent" -gt 1 ] || break
    pid=$parent
  done
  return 1
}
# With WM_E2E_LOGS set, a failing script's files (the program's output, the helpers') are kept
# in a new folder in it, which it names.
e2e_keep_logs() {
  [ -n "${WM_E2E_LOGS:-}" ] || return 0
  local kept
  kept="$WM_E2E_LOGS/$(basename "$0" .sh)-$(date +%Y%m%d-%H%M%S)-$$"
  mkdir -p "$kept" && find "$e2e_home" -maxdepth 1 -type f -exec cp {} "$kept/" \; &&
    echo "the program's output and the helpers' are kept in $kept"
}
e2e_cleanup() {
  local status=$? p ours=()
  case "$status" in 0 | 77) ;; *) e2e_keep_logs || true ;; esac
  for p in "${e2e_pids[@]}"; do e2e_ours "$p" && ours+=("$p"); done
  # A stopped process (a job-control signal, a debugger) gets SIGTERM only once continued.
  for p in "${ours[@]}"; do kill "$p" 2>/dev/null && kill -CONT "$p" 2>/dev/null || true; done
  # A program ending on SIGTERM still writes (the note, the ledger): let it finish first.
  for p in "${ours[@]}"; do
    for _ in $(seq 100); do e2e_ours "$p" || break; sleep 0.1; done
  done
  rm -rf "$e2e_home"
}
trap e2e_cleanup EXIT

e2e_private_session() {
  export HOME="$e2e_home" XDG_DATA_HOME="$e2e_home/data" XDG_CONFIG_HOME="$e2e_home/config"
  export XDG_CACHE_HOME="$e2e_home/cache" XDG_RUNTIME_DIR="$e2e_home/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$XDG_DATA_HOME/keyrings"
  # The bus and the keyring run as this shell's children, not as daemons: ctest ends a test at its
  # time limit by killing the test's process tree, which a daemon has left, so both ran on for
  # good. They also end with this shell however it ends (a parent-death signal).
  "$e2e_scripts/private-session-bus.sh" "$e2e_home/bus" >"$e2e_home/bus.env" 2>"$e2e_home/bus.log" &
  e2e_pids+=("$!")
  e2e_wait_for grep -q '^DBUS_SESSION_BUS_PID=' "$e2e_home/bus.env" ||
    { echo "the session bus did not start"; cat "$e2e_home/bus.log"; exit 1; }
  eval "$(cat "$e2e_home/bus.env")"
  e2e_wait_for dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId ||
    { echo "the session bus does not answer"; cat "$e2e_home/bus.log"; exit 1; }
  printf 'wm-e2e-password' |
    setpriv --pdeathsig TERM gnome-keyring-daemon --foreground --unlock --components=secrets \
      >/dev/null 2>&1 &
  e2e_pids+=("$!")
  # The bus starts no keyring itself.
  e2e_wait_for dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets ||
    { echo "the keyring did not take its name on the session bus"; exit 1; }
}

# Locks the default keyring collection through the Secret Service, as after an automatic login.
# Fails when the item of service $1 and account $2 can still be read afterwards.
e2e_lock_keyring() {
  local collection
  collection=$(timeout 60 gdbus call --session --dest org.freedesktop.secrets \
    --object-path /org/freedesktop/secrets --method org.freedesktop.Secret.Service.ReadAlias default |
    grep -o "'/[^']*'" | tr -d "'")
  timeout 60 gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "['$collection']" >/dev/null
  ! timeout 3 secret-tool lookup service "$1" account "$2" </dev/null >/dev/null 2>&1
}

# The managed windows from the bottom of the stack to its top, as decimal ids.
e2e_stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*#//' | tr ',' '\n' |
    while read -r w; do [ -n "$w" ] && printf '%d\n' "$w"; done
}
# "yes" when window $1 is stacked above window $2.
e2e_stacked_above() {
  e2e_stacking | awk -v a="$1" -v b="$2" '$1 == a { ia = NR } $1 == b { ib = NR }
    END { print (ia && ib && ia > ib) ? "yes" : "no" }'
}
# Presses Tab (at most 40 times) until the program's keyboard is on the object of role $1 named
# $2, as `atspi focused` tells.
e2e_tab_to() {
  local _
  for _ in $(seq 1 40); do
    atspi focused "$app_pid" | grep -q -x -F "$1"$'\t'"$2" && return 0
    xdotool key --clearmodifiers Tab
    sleep 0.2
  done
  return 1
}

# Starts a window manager (openbox), unless the session already runs one; exits when none runs.
e2e_window_manager() {
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    openbox --sm-disable >"$e2e_home/openbox.log" 2>&1 &
    e2e_pids+=("$!")
    # Generous: on a loaded machine openbox can take long to claim the screen.
    for _ in $(seq 1 1200); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
      kill -0 "${e2e_pids[-1]}" 2>/dev/null || break
      sleep 0.1
    done
  fi
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
    { echo "no window manager"; cat "$e2e_home/openbox.log" 2>/dev/null || true; exit 1; }
}

# The first visible window whose title is exactly $1 (empty when none), within 60 s.
e2e_find_window() {
  local id="" _
  for _ in $(seq 1 600); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  printf '%s' "$id"
}

# Sets `py` to a Python with the AT-SPI bindings, and the import $1 when given, for `atspi`
# (atspi_history.py); exits 77 (skipped) when there is none. The Debian Python holds the GObject
# bindings (a Python of one's own may not).
e2e_atspi_python() {
  local candidate
  for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c "import gi; gi.require_version('Atspi', '2.0')${1:+; $1}" 2>/dev/null; then
      py=$candidate
      return 0
    fi
  done
  echo "no AT-SPI bindings for Python (gir1.2-atspi-2.0, python3-gi)${1:+, or no '$1'}; skipped"
  exit 77
}
atspi() { timeout 60 "$py" "$e2e_tests/atspi_history.py" "$@"; }

# Measures on the screen how objects of the program ($app_pid) read, with screen_contrast.py and
# its TARGETs, once they show in scheme $2 (the program redraws in its own time); pictures go to
# the folder $3. Prints the measures, each line led by $1; fails when one is under its minimum.
e2e_contrast() { # CASE SCHEME FOLDER TARGET...
  local name=$1 scheme=$2 folder=$3 result status deadline=$((SECONDS + e2e_bound))
  shift 3
  mkdir -p "$folder"
  xdotool mousemove 0 0
  while :; do
    status=0
    result=$(timeout 60 "$py" "$e2e_tests/screen_contrast.py" "$app_pid" "$folder" "$scheme" "$@") ||
      status=$?
    [ "$status" -ne 2 ] && break
    ((SECONDS < deadline)) || { echo "$name: $result"; return 1; }
    sleep 0.5
  done
  printf '%s\n' "$result" | sed "s/^/$name\t/"
  [ "$status" -eq 0 ]
}

# The number of visible windows titled exactly $1.
e2e_visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }

# Closes a window as the user does: active, then Alt+F4 (the window manager sends the close
# request).
e2e_close_window() {
  xdotool windowactivate --sync "$1"
  xdotool key alt+F4
}

# The width x height of a PNG file.
e2e_png_size() {
  python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}

# A fresh home's first start shows the setup guide as a sheet of the main window, which cannot
# close while its sheet is open: the user dismisses the guide with Escape first. The guide's
# title in the program's language: its source text (Chinese) unless given.
e2e_dismiss_guide() { # [TITLE]
  local title=${1:-欢迎使用 Wrenmantle} guide
  guide=$(e2e_find_window "$title")
  [ -n "$guide" ] || { echo "the setup guide did not appear"; return 1; }
  xdotool windowactivate --sync "$guide"
  xdotool key Escape
  wait_until 0 e2e_visible "$title" || { echo "Escape did not dismiss the setup guide"; return 1; }
}

# Dismisses the setup guide of a first start and sets `main` to the main window's id; exits 1
# when either is missing.
e2e_main_window_after_guide() {
  e2e_dismiss_guide || exit 1
  main=$(e2e_find_window Wrenmantle)
  [ -n "$main" ] || { echo "no main window"; exit 1; }
}

# Sets `pairing` (the pairing JSON) and `link` (its pairing link) and stores the pairing.
e2e_store_local_pairing() {
  { read -r pairing; read -r link; } < <(python3 - <<'PY'
import base64, json, os, uuid
channel = str(uuid.uuid4())
configuration = {
    "channelID": channel,
    "relayToken": base64.urlsafe_b64encode(os.urandom(32)).decode().rstrip("="),
    "encryptionKey": base64.b64encode(os.urandom(32)).decode(),
    "receiverName": "E2E Desktop",
    "serviceName": channel,
}
data = json.dumps(configuration, separators=(",", ":"))
print(data)
print("wrenmantle://pair?data=" + base64.urlsafe_b64encode(data.encode()).decode().rstrip("="))
PY
)
  printf '%s' "$pairing" | secret-tool store --label="Wrenmantle pairing" \
    service org.wrenmantle.Wrenmantle.pairing account primary
}

# Starts the program ($1) and sets `app_pid` and `port` once its window shows and it listens.
e2e_start_app() {
  "$1" >"$e2e_home/out.log" 2>&1 &
  app_pid=$!
  e2e_pids+=("$app_pid")
  local found="" deadline=$((SECONDS + e2e_bound))
  while ((SECONDS < deadline)) && kill -0 "$app_pid" 2>/dev/null; do
    if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then found=1; break; fi
    sleep 0.1
  done
  [ -n "$found" ] || { echo "main window titled Wrenmantle did not appear"; cat "$e2e_home/out.log"; exit 1; }
  port=""
  while ((SECONDS < deadline)) && kill -0 "$app_pid" 2>/dev/null; do
    port=$(ss -ltnpH 2>/dev/null | awk -v p="pid=$app_pid," 'index($0, p) { n = split($4, a, ":"); print a[n]; exit }')
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the application is not listening"; cat "$e2e_home/out.log"; exit 1; }
}

# Switches recording on for the program started next; sets `ledger` to its ledger file.
e2e_recording_on() {
  mkdir -p "$XDG_CONFIG_HOME/Wrenmantle"
  printf '{"wrenmantle.clipboardRecording.enabled": true}\n' >"$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf"
  ledger="$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json"
}

# Starts the hostile clipboard owner "$owner" with these arguments and returns once it owns the
# clipboard; sets `owner_out` to the file it prints to.
e2e_take_clipboard() {
  owner_out="$e2e_home/owner.$RANDOM$RANDOM"
  "$owner" "$@" >"$owner_out" 2>&1 &
  e2e_pids+=("$!")
  e2e_wait_for grep -q '^owning$' "$owner_out" ||
    { echo "the hostile owner ($*) did not take the clipboard"; cat "$e2e_home/out.log"; exit 1; }
}

# How many history entries are titled $1.
e2e_entries_titled() {
  python3 -c 'import json,sys; print(sum(c["title"] == sys.argv[2] for c in json.load(open(sys.argv[1]))["clips"]))' \
    "$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json" "$1"
}

# How many history entries hold, as their stored text, exactly the bytes of the file $1; with
# "subtitle" as $2, only those whose subtitle is also the text's beginning as it is.
e2e_entries_storing() {
  python3 - "$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json" "$1" "${2:-}" <<'PY'
import base64, json, sys, urllib.parse
text = open(sys.argv[2], "rb").read()
count = 0
for clip in json.load(open(sys.argv[1]))["clips"]:
    try:
        path = urllib.parse.unquote(urllib.parse.urlparse(clip["payloadURL"]).path)
        data = base64.b64decode(json.load(open(path))["items"][0]["data"])
    except (OSError, KeyError, IndexError, ValueError):
        continue
    if data == text and (sys.argv[3] != "subtitle" or clip["subtitle"] == text.decode()[:220]):
        count += 1
print(count)
PY
}

# The program's resident memory in kB ($1 "kB", the default) or in whole MB ($1 "MB").
e2e_resident_memory() {
  awk -v unit="${1:-kB}" '/^VmRSS:/ { print unit == "MB" ? int($2 / 1024) : $2 }' "/proc/$app_pid/status"
}

# The same, once it stops moving (for at most 30 s).
e2e_settled_memory() {
  local last now
  last=$(e2e_resident_memory "${1:-kB}")
  for _ in $(seq 30); do
    sleep 1
    now=$(e2e_resident_memory "${1:-kB}")
    [ "$now" = "$last" ] && break
    last=$now
  done
  echo "$now"
}

# The title of the newest history entry.
e2e_first_title() {
  python3 -c 'import json,sys; c=json.load(open(sys.argv[1]))["clips"]; print(c[0]["title"] if c else "")' \
    "$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json"
}

e2e_stop_app() {
  kill -TERM "$app_pid"
  local status=0 deadline=$((SECONDS + e2e_bound))
  while ((SECONDS < deadline)) && kill -0 "$app_pid" 2>/dev/null; do sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    echo "gave up after $e2e_bound s waiting for the program (pid $app_pid) to end after SIGTERM"
    cat "$e2e_home/out.log"
    exit 1
  fi
  wait "$app_pid" || status=$?
  if [ "$status" -ne 0 ]; then echo "exit status $status after SIGTERM"; cat "$e2e_home/out.log"; exit 1; fi
}

# Waits until the command succeeds, at most `e2e_bound` seconds; when it gives up it says what it
# waited for on standard error and fails.
e2e_wait_for() {
  local deadline=$((SECONDS + e2e_bound))
  while ((SECONDS < deadline)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  "$@" >/dev/null 2>&1 && return 0
  echo "gave up after $e2e_bound s waiting for: $*" >&2
  return 1
}

# Waits until the command's output equals the expected text, at most `e2e_bound` seconds; when it
# gives up it says what it waited for on standard error and fails.
wait_until() {
  local expected=$1 deadline=$((SECONDS + e2e_bound))
  shift
  while ((SECONDS < deadline)); do
    [ "$("$@" 2>/dev/null || true)" = "$expected" ] && return 0
    sleep 0.1
  done
  [ "$("$@" 2>/dev/null || true)" = "$expected" ] && return 0
  echo "gave up after $e2e_bound s waiting for '$*' to print '$expected'" >&2
  return 1
}
