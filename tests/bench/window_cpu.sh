#!/usr/bin/env bash
# The window's cost, idle and playing, for every OPL emulator: the CPU (the run time of all of a
# process's threads, in % of one core) and the wake-ups (voluntary context switches, each costing
# 5-10 us here, and the figure that does not change from machine to machine) per second, of the
# whole process and of each thread. Measured over SECONDS each, through SDL's dummy sound driver:
#   idle     the list waiting for Enter, in a window on a virtual X display (Xvfb)
#   dummy    the same on SDL's dummy video driver
#   playing  after Enter
#   paused   after Space, once the muted notes have had a few seconds to die away
# beside Debian's adplay playing the run's own register log in real time with the same core, in
# interleaved rounds, medians. With OTHER (another build, say the one before a change), each round
# measures it too, just after PLOVEN.
# Use: window_cpu.sh PLOVEN [SECONDS] [ROUNDS] [OTHER]
set -euo pipefail
ploven=$1
seconds=${2:-30}
rounds=${3:-3}
other=${4:-}
song=${PLOVEN_CORPUS_DIR:-../shared/corpus}/cmf/2.CMF
# The cores as the program's usage lists them: --opl=nuked|mame|...
read -ra cores <<<"$("$ploven" --help | sed -n 's/^ *--opl=\([a-z0-9|]*\).*/\1/p' | tr '|' ' ')"
programs=("$ploven")
[ -n "$other" ] && programs+=("$other")

scratch=$(mktemp -d)
display=:$((70 + RANDOM % 200))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
sleep 2

# One line per thread of process $1: its name, wake-ups and run time in nanoseconds so far.
threads() {
  local task
  for task in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "$(tr ' ' _ <"$task/comm" 2>/dev/null || echo gone)" \
      "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$task/status" 2>/dev/null || echo 0)" \
      "$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)"
  done
}
# Process $1 over the next SECONDS, appended to file $2 as one line: the total wake-ups per second,
# the % of one core, then name=wake-ups per second for each thread (threads of one name summed).
measure() {
  local before after
  before=$(threads "$1")
  sleep "$seconds"
  after=$(threads "$1")
  awk -v s="$seconds" 'NR == FNR { w[$1] -= $2; t -= $3; next } { w[$1] += $2; t += $3 }
    END {
      line = ""
      for (name in w) { total += w[name]; line = line sprintf(" %s=%.1f", name, w[name] / s) }
      printf "%.1f %.2f%s\n", total / s, t / s / 1e7, line
    }' <(echo "$before") <(echo "$after") >>"$2"
}
# The median of column $2 of file $1.
median() {
  awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f", m }'
}
# The median wake-ups per second of each thread name in file $1, as name=value.
thread_medians() {
  local name
  for name in $(grep -o ' [^ =]*=' "$1" | tr -d ' =' | sort -u); do
    printf ' %s=%s' "$name" "$(sed -n "s/.* $name=\([0-9.]*\).*/\1/p" "$1" | sort -g |
      awk '{ v[NR] = $1 } END { printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
  done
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

stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

for _ in $(seq "$rounds"); do
  for core in "${cores[@]}"; do
    for p in "${!programs[@]}"; do
      run=${programs[$p]}
      out=$scratch/$p.$core
      SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$run" --opl="$core" "$song" /d0 >/dev/null 2>&1 &
      program=$!
      sleep 3
      measure "$program" "$out.dummy"
      stop "$program"

      DISPLAY=$display SDL_AUDIODRIVER=dummy "$run" --opl="$core" "$song" /d0 >/dev/null 2>&1 &
      program=$!
      sleep 3
      window=$(DISPLAY=$display xdotool search --pid "$program" | head -1)
      DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
      measure "$program" "$out.idle"
      DISPLAY=$display xdotool key Return
      sleep 2
      measure "$program" "$out.playing"
      DISPLAY=$display xdotool key space
      sleep 5
      measure "$program" "$out.paused"
      DISPLAY=$display xdotool key alt+x
      sleep 1
      stop "$program"
    done

    if $with_adplay; then
      # shellcheck disable=SC2046  # the arguments are words on purpose
      SDL_AUDIODRIVER=dummy adplay -q -o -O sdl $(adplay_arguments "$core") --16bit -f 44100 \
        "$scratch/$core.vgm" >/dev/null 2>&1 &
      program=$!
      sleep 2
      measure "$program" "$scratch/adplay.$core"
      stop "$program"
    fi
  done
done

echo "window, $seconds s each, $rounds interleaved rounds, medians, SDL's dummy sound driver:" \
  "wake-ups per second of the whole process (of each thread), % of one core"
for p in "${!programs[@]}"; do
  echo "${programs[$p]}:"
  for core in "${cores[@]}"; do
    for mode in idle dummy paused playing; do
      file=$scratch/$p.$core.$mode
      printf "  %-7s %-8s %7s/s %6s%%  (%s )\n" "$core" "$mode" "$(median "$file" 1)" \
        "$(median "$file" 2)" "$(thread_medians "$file")"
    done
  done
done
if $with_adplay; then
  echo "adplay playing the same log:"
  for core in "${cores[@]}"; do
    file=$scratch/adplay.$core
    printf "  %-7s %7s/s %6s%%  (%s )\n" "$core" "$(median "$file" 1)" "$(median "$file" 2)" \
      "$(thread_medians "$file")"
  done
fi
