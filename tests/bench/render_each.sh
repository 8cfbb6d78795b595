#!/usr/bin/env bash
# Whole-process measurement of --render-each: twenty real songs of a response file (the corpus and
# the demo songs, some under two sets of options) rendered with one job per core, against the same
# lines rendered one after another with --render; then every file compared with its single render.
# Usage: tests/bench/render_each.sh [PLOVEN] [host options...]   (from the project root)
set -euo pipefail
cd "$(dirname "$0")/../.."
ploven=$(realpath "${1:-build/ploven}")
shift || true
corpus=$(realpath ../shared/corpus)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/SONGS.RSP" <<LIST
DEMO\\ODETOJOY.MID /D1 /MGM /P9
DEMO\\ODETOJOY.CMF /D0
$corpus/cmf/2.CMF /D0
$corpus/cmf/MICHAELD.CMF /D0
$corpus/cmf/SNDTRACK.CMF /D0
$corpus/mid/GRABBAG.MID /D1 /MGM /P9
$corpus/mid/TEST16.MID /D0 /MGM
$corpus/mid/5432gone_redfarn.mid /D1 /MGM /P9
$corpus/mid/boogi_marabi_redfarn.mid /D1 /MGM /P9
$corpus/mid/chemistry_lab.mid /D1 /MGM /P9
$corpus/mid/freedoom_e2m5.mid /D1 /MGM /P9
$corpus/mid/freedoom_victor.mid /D1 /MGM /P9
$corpus/mid/freedoom_shawn2.mid /D1 /MGM /P9
$corpus/mid/GRABBAG.MID /D0 /MMT
$corpus/mid/5432gone_redfarn.mid /D0 /MGM
$corpus/mid/boogi_marabi_redfarn.mid /D0 /MMT
$corpus/mid/chemistry_lab.mid /D0 /MGM /V3
$corpus/mid/freedoom_e2m5.mid /D0 /MGM
$corpus/mid/freedoom_victor.mid /D0
$corpus/mid/freedoom_shawn2.mid /D0 /MMT
LIST

now() { date +%s.%N; }

start=$(now)
"$ploven" "$@" --render-each="$scratch/each" "@$scratch/SONGS.RSP" 2>"$scratch/each.log" || true
each=$(echo "$(now) - $start" | bc)
sort -t" " -k6 -n "$scratch/each.log" | tail -n 3

mapfile -t lines < <(grep -v '^;' "$scratch/SONGS.RSP")
mapfile -t names < <(sed -n 's/^\(.*\): entry \([0-9]*\) .*/\2 \1/p' "$scratch/each.log" | sort -n | cut -d' ' -f2-)
mkdir -p "$scratch/single"
start=$(now)
for index in "${!lines[@]}"; do
  "$ploven" "$@" --render="$scratch/single/$index.wav" "${lines[$index]}" >/dev/null 2>&1
done
serial=$(echo "$(now) - $start" | bc)

same=0
for index in "${!lines[@]}"; do
  if cmp -s "$scratch/single/$index.wav" "$scratch/each/${names[$index]}"; then
    same=$((same + 1))
  else
    echo "differs: ${lines[$index]} -> ${names[$index]}"
  fi
done
seconds=$(python3 -c 'import sys, wave
print(round(sum(w.getnframes() / w.getframerate() for w in map(wave.open, sys.argv[1:]))))' "$scratch"/each/*.wav)
printf '%d entries, %s s of sound: --render-each %.2f s wall, one after another %.2f s wall (%.2fx); %d of %d files byte-identical to the single render of their line\n' \
  "${#lines[@]}" "$seconds" "$each" "$serial" "$(echo "$serial / $each" | bc -l)" "$same" "${#lines[@]}"
