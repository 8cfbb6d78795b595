#!/usr/bin/env bash
# The window's CPU, idle (the list waiting for Enter) and playing, for every OPL emulator, beside
# Debian's adplay playing the run's own register log in real time with the same core: PLOVEN in a
# window on a virtual X display (Xvfb), both through SDL's dummy sound driver, in interleaved
# rounds, medians. The CPU is the run time of all of a process's threads, read from /proc over
# SECONDS each. Use: window_cpu.sh PLOVEN [SECONDS] [ROUNDS]
set -euo pipefail
ploven=$1
seconds=${2:-30}
rounds=${3:-3}
song=${PLOVEN_CORPUS_DIR:-../shared/corpus}/cmf/2.CMF
# The cores as the program's usage lists them: --opl=nuked|mame|...
read -ra cores <<<"$("$ploven" --help | sed -n 's/^ *--opl=\([a-z0-9|]*\).*/\1/p' | tr '|' ' ')"

scratch=$(mktemp -d)
display=:$((70 + RANDOM % 200))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
sleep 2

# Nanoseconds that the threads of process $1 have run.
run_time() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
# The run time of process $1 over the next SECONDS.
measure() {
  local before
  before=$(run_time "$1")
  sleep "$seconds"
  echo $(($(run_time "$1") - before))
}
# Percent of one core, the median of the run times in file $1.
median_percent() {
  sort -g "$1" | awk -v s="$seconds" '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m / s / 1e7 }'
}

# adplay's names for the cores; its Nuked core makes only stereo.
adplay_arguments() {
  case $1 in
    nuked) echo "-e nuked --stereo" ;;
    mame) echo "-e satoh --mono" ;;
    dosbox) echo "-e woody --mono" ;;
    *) echo "-e $1 --mono" ;;
  esac
}
with_adplay=false
command -v adplay >/dev/null && with_adplay=true

for core in "${cores[@]}"; do
  "$ploven" --opl="$core" --render="$scratch/$core.wav" --capture="$scratch/$core.vgm" "$song" /d0 \
    >/dev/null 2>&1
done

for _ in $(seq "$rounds"); do
  for core in "${cores[@]}"; do
    DISPLAY=$display SDL_AUDIODRIVER=dummy "$ploven" --opl="$core" "$song" /d0 >/dev/null 2>&1 &
    program=$!
    sleep 3
    window=$(DISPLAY=$display xdotool search --pid "$program" | head -1)
    DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
    measure "$program" >>"$scratch/$core.idle"
    DISPLAY=$display xdotool key Return
    sleep 2
    measure "$program" >>"$scratch/$core.playing"
    DISPLAY=$display xdotool key alt+x
    sleep 1
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true

    if $with_adplay; then
      # shellcheck disable=SC2046  # the arguments are words on purpose
      SDL_AUDIODRIVER=dummy adplay -q -o -O sdl $(adplay_arguments "$core") --16bit -f 44100 \
        "$scratch/$core.vgm" >/dev/null 2>&1 &
      program=$!
      sleep 2
      measure "$program" >>"$scratch/$core.adplay"
      kill "$program" 2>/dev/null || true
      wait "$program" 2>/dev/null || true
    fi
  done
done

echo "window, $seconds s each, $rounds interleaved rounds, medians, Xvfb with SDL's dummy sound" \
  "driver, % of one core:"
for core in "${cores[@]}"; do
  line=$(printf "  %-7s idle %6s   playing %6s" "$core" "$(median_percent "$scratch/$core.idle")" \
    "$(median_percent "$scratch/$core.playing")")
  if $with_adplay; then
    line+=$(printf "   adplay playing %6s" "$(median_percent "$scratch/$core.adplay")")
  fi
  echo "$line"
done
