#!/usr/bin/env bash
# The window's CPU, idle (the list waiting for Enter) and playing, for every OPL emulator: PLOVEN in
# a window on a virtual X display (Xvfb) with SDL's dummy sound driver, its CPU time read from
# /proc over SECONDS each. Use: window_cpu.sh PLOVEN [SECONDS]
set -euo pipefail
ploven=$1
seconds=${2:-30}
song=${PLOVEN_CORPUS_DIR:-../shared/corpus}/cmf/2.CMF
hz=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
percent() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

display=:$((70 + RANDOM % 200))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 2
echo "window, $seconds s each, Xvfb with SDL's dummy sound driver, % of one core:"
for core in nuked mame dosbox ken; do
  DISPLAY=$display SDL_AUDIODRIVER=dummy "$ploven" --opl="$core" "$song" /d0 >/dev/null 2>&1 &
  program=$!
  sleep 3
  window=$(DISPLAY=$display xdotool search --pid "$program" | head -1)
  DISPLAY=$display xdotool windowfocus "$window" 2>/dev/null || true
  before=$(cpu_ticks "$program"); sleep "$seconds"; idle=$(( $(cpu_ticks "$program") - before ))
  DISPLAY=$display xdotool key Return
  sleep 2
  before=$(cpu_ticks "$program"); sleep "$seconds"; playing=$(( $(cpu_ticks "$program") - before ))
  DISPLAY=$display xdotool key alt+x
  sleep 1
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  printf "  %-7s idle %6s   playing %6s\n" "$core" "$(percent $idle)" "$(percent $playing)"
done
