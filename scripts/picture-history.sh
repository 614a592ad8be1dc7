#!/usr/bin/env bash
# A history of pictures from the phone, and what it costs while nobody does anything.
#
# Makes PICTURES pictures (300 by default; a quarter each of 1920×1080 and 1024×768 PNGs,
# 256×256 PNGs and 1600×1200 JPEGs), starts the real program with a private home, settings,
# storage and runtime folder and a stored local-network pairing, and sends them one clip each
# through its listener with the phone tool. Before the first picture, after 60 and after all of
# them it reports the program's resident memory and the CPU ticks it uses in IDLE seconds (20 by
# default) of doing nothing. Then the same for CopyQ (when installed) holding the same pictures,
# fed through `copyq write`, with its window shown as ours is. Both in the same run, one after
# the other.
#   scripts/picture-history.sh [BUILD]     PICTURES=… IDLE=… WRENMANTLE_BIN=… WRENMANTLE_PHONE=…
# Needs python3 with PIL (Debian: python3-pil) to make the pictures.
set -euo pipefail
source "$(dirname "$0")/real-program-session.sh"
app=${WRENMANTLE_BIN:-$app}
phone=${WRENMANTLE_PHONE:-$build/src/phone/wrenmantle-phone}
[ -x "$phone" ] || { echo "no phone tool at $phone; build the target wrenmantle-phone" >&2; exit 2; }
count=${PICTURES:-300}
idle=${IDLE:-20}
settle=${SETTLE:-5}
middle=$((count < 60 ? count : 60))
ticks_per_second=$(getconf CLK_TCK)

pictures="$e2e_home/pictures"
mkdir -p "$pictures"
/usr/bin/python3 - "$pictures" "$count" <<'PY'
import io, random, sys
from PIL import Image, ImageDraw

folder, count = sys.argv[1], int(sys.argv[2])
kinds = [(1920, 1080, "PNG"), (1024, 768, "PNG"), (256, 256, "PNG"), (1600, 1200, "JPEG")]
for n in range(count):
    w, h, form = kinds[n % len(kinds)]
    rnd = random.Random(n)
    # Gradients, shapes and a band of noise: pictures that compress about as screenshots and
    # photos do, each one different.
    ramp = Image.linear_gradient("L")
    im = Image.merge("RGB", (ramp.rotate(rnd.randrange(360)).resize((w, h)),
                             ramp.transpose(Image.Transpose.ROTATE_90).resize((w, h)),
                             Image.radial_gradient("L").resize((w, h))))
    draw = ImageDraw.Draw(im)
    for _ in range(40):
        x, y = rnd.randrange(w), rnd.randrange(h)
        draw.ellipse([x, y, x + rnd.randrange(20, w // 3), y + rnd.randrange(20, h // 3)],
                     fill=(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)))
    band = int(h * 0.4)
    top = rnd.randrange(h - band + 1)
    noise = Image.effect_noise((w, band), 40).convert("RGB")
    im.paste(Image.blend(im.crop((0, top, w, top + band)), noise, 0.12), (0, top))
    suffix = "png" if form == "PNG" else "jpg"
    options = {"quality": 90} if form == "JPEG" else {}
    im.save(f"{folder}/picture-{n:03d}.{suffix}", form, **options)
PY
mapfile -t files < <(find "$pictures" -type f | sort)
total=$(du -cb "${files[@]}" | tail -n 1 | cut -f 1)
echo "pictures: ${#files[@]}, $((total / 1000000)) MB of files; idle periods of $idle s; load $(cut -d ' ' -f 1-3 /proc/loadavg)"

rss_mib() { awk '/^VmRSS:/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
# User and system ticks of the process, all its threads together.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# "PROGRAM at N pictures: RSS … MiB, … ticks in IDLE s idle" after SETTLE s of quiet.
report() {
  local name=$1 pid=$2 held=$3
  sleep "$settle"
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$idle"
  after=$(cpu_ticks "$pid")
  printf '%-10s %3d pictures: RSS %7s MiB, %4d ticks (1/%d s) in %d s idle; load %s\n' \
    "$name" "$held" "$(rss_mib "$pid")" $((after - before)) "$ticks_per_second" "$idle" \
    "$(cut -d ' ' -f 1 /proc/loadavg)"
}

# ---- Wrenmantle, fed by the phone tool over the local network
e2e_private_session
e2e_store_local_pairing
e2e_start_app "$app"
ledger="$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json"
clips_in_history() {
  /usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["clips"]))' "$ledger" \
    2>/dev/null || echo 0
}
send_pictures() {
  local from=$1 to=$2 i
  for ((i = from; i < to; i++)); do
    if ! "$phone" send --link "$link" --host 127.0.0.1 --port "$port" --local-only \
        --file "${files[$i]}" >"$e2e_home/phone.log" 2>&1; then
      echo "the phone tool failed on ${files[$i]}"; cat "$e2e_home/phone.log"; cat "$e2e_home/out.log"
      exit 1
    fi
  done
  local held
  held=$(clips_in_history)
  [ "$held" -eq "$to" ] || { echo "the history holds $held clips after $to pictures"; exit 1; }
}
report wrenmantle "$app_pid" 0
send_pictures 0 "$middle"
report wrenmantle "$app_pid" "$middle"
send_pictures "$middle" "$count"
report wrenmantle "$app_pid" "$count"
e2e_stop_app

# ---- CopyQ with the same pictures
if ! command -v copyq >/dev/null; then
  echo "copyq        not installed: no comparison"
  exit 0
fi
copyq_home="$e2e_home/copyq"
mkdir -p "$copyq_home"
export HOME="$copyq_home" XDG_CONFIG_HOME="$copyq_home/config" XDG_DATA_HOME="$copyq_home/data"
export XDG_CACHE_HOME="$copyq_home/cache"
copyq >"$e2e_home/copyq.log" 2>&1 &
copyq_pid=$!
e2e_pids+=("$copyq_pid")
e2e_wait_for copyq eval 'true'
copyq config maxitems "$count" >/dev/null
copyq show >/dev/null
copyq_write() {
  local from=$1 to=$2 i type
  for ((i = from; i < to; i++)); do
    case "${files[$i]}" in *.png) type=image/png ;; *) type=image/jpeg ;; esac
    copyq write "$type" - <"${files[$i]}" >/dev/null
  done
  local held
  held=$(copyq count)
  [ "$held" -eq "$to" ] || { echo "CopyQ holds $held items after $to pictures"; exit 1; }
}
report copyq "$copyq_pid" 0
copyq_write 0 "$middle"
report copyq "$copyq_pid" "$middle"
copyq_write "$middle" "$count"
report copyq "$copyq_pid" "$count"
copyq exit >/dev/null 2>&1 || true
for _ in $(seq 100); do kill -0 "$copyq_pid" 2>/dev/null || break; sleep 0.1; done
