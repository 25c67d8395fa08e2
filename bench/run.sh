#!/usr/bin/env bash
# Usage: bench/run.sh [SHAPE...]     (default: one four long)
# Shapes: one (1.5 kb locus, 2 alleles, ~1,200 subreads), four (4 loci of
# 2-3 kb, ~5,000 subreads), long (5 kb locus, ~1,800 subreads), plate
# (10 samples x 2 loci of 2.5 kb, ~22,600 subreads; long, ask for it).
# Simulates each shape once (cached in $BENCH_DATA), then runs Tarsel and the
# peer pipeline one after the other at $THREADS threads and prints wall, CPU,
# peak RSS, the ratio of Tarsel's wall to the peer's, and recall, precision
# and errors against the truth.
# Environment: TARSEL (binary, default build/bin/tarsel of this tree),
# THREADS (8), BENCH_DATA (/tmp/tarsel-bench), BENCH_KIT (../shared/bench next to
# the checkout),
# BENCH_OUT (results directory, default a fresh one under $BENCH_DATA),
# SKIP_PEER=1 to reuse the last peer run of a shape.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
KIT=${BENCH_KIT:-$HERE/../../shared/bench}
TARSEL=$(readlink -f "${TARSEL:-$HERE/../build/bin/tarsel}")
THREADS=${THREADS:-8}
DATA=${BENCH_DATA:-/tmp/tarsel-bench}
OUT=${BENCH_OUT:-$DATA/runs/$(date +%Y%m%d-%H%M%S)}
PY=/usr/bin/python3
mkdir -p "$DATA" "$OUT"
[ $# -gt 0 ] || set -- one four long

simulate() { # shape dir
  local args minlen
  case $1 in
    one)   args="--seed 101 --loci 1 --length 1500 --alleles 2 --snps 3 --indels 1 --molecules 140 --passes 8"; minlen=1000 ;;
    four)  args="--seed 202 --loci 4 --length 2000-3000 --alleles 2 --snps 3 --indels 1 --molecules 560 --passes 8"; minlen=1500 ;;
    long)  args="--seed 303 --loci 1 --length 5000 --alleles 2 --snps 4 --indels 1 --molecules 250 --passes 6"; minlen=3500 ;;
    plate) args="--seed 404 --loci 2 --length 2500 --alleles 2 --snps 3 --indels 1 --samples 10 --molecules 250 --passes 8"; minlen=1800 ;;
    *) echo "unknown shape $1" >&2; exit 2 ;;
  esac
  [ -s "$2/sim.subreads.bam" ] || $PY "$KIT/simamp.py" -o "$2" $args > "$2.simlog" 2>&1
  echo "$minlen"
}

summary() { # label truth rundir
  $PY - "$@" <<'PY'
import json, sys
label, truth, run = sys.argv[1:]
t = json.load(open(run + "/eval.json"))
tot = t["total"]
err = sum(h.get("errors", 0) for h in t["haplotypes"] if h["recovered"])
print("%-7s wall %7.1f s  cpu %7.1f s  rss %6.0f MB  recall %d/%d  precision %d/%d  errors %d"
      % (label, tot.get("wall_s", 0), tot.get("cpu_s", 0), tot.get("max_rss_mb", 0),
         tot["recovered"], tot["haps"], tot["tp"], tot["good"], err))
PY
}

for shape in "$@"; do
  sim=$DATA/sim-$shape
  mkdir -p "$sim"
  minlen=$(simulate "$shape" "$sim")
  nsub=$(samtools view -c "$sim/sim.subreads.bam")
  echo "== $shape: $nsub subreads, $THREADS threads, $(basename "$TARSEL") $TARSEL"
  run=$OUT/$shape/tarsel; rm -rf "$run"; mkdir -p "$run"
  (cd "$run" && /usr/bin/time -v -o time.txt "$TARSEL" --minLength "$minlen" --numThreads "$THREADS" \
      "$sim/sim.subreads.bam" > stdout.txt 2> stderr.txt)
  $PY "$KIT/evalamp.py" "$sim/truth.tsv" "$run" --time "$run/time.txt" --json "$run/eval.json" > "$run/eval.txt"
  peer=$OUT/$shape/peer
  if [ "${SKIP_PEER:-0}" = 1 ] && [ -s "$DATA/last-peer-$shape/eval.json" ]; then
    peer=$DATA/last-peer-$shape
  else
    rm -rf "$peer"
    THREADS=$THREADS "$KIT/peers.sh" "$peer" "$sim/sim.subreads.bam" > /dev/null
    $PY "$KIT/evalamp.py" "$sim/truth.tsv" "$peer" --time "$peer/time.txt" --json "$peer/eval.json" > "$peer/eval.txt"
    rm -rf "$peer/work" "$DATA/last-peer-$shape"; cp -r "$peer" "$DATA/last-peer-$shape"
  fi
  a=$(summary tarsel "$sim/truth.tsv" "$run"); b=$(summary peer "$sim/truth.tsv" "$peer")
  echo "$a"; echo "$b"
  $PY - "$run/eval.json" "$peer/eval.json" <<'PY'
import json, sys
a, b = (json.load(open(p))["total"] for p in sys.argv[1:])
print("ratio   wall tarsel/peer %.2f   cpu tarsel/peer %.2f" % (a["wall_s"] / b["wall_s"], a["cpu_s"] / b["cpu_s"]))
PY
done
echo "results in $OUT"
