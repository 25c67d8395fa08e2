#!/usr/bin/env bash
# Usage: bench/check-identical.sh OUT [BIN_DIR]
#        bench/check-identical.sh --compare A B
# The first form runs tarsel and tarselgc (from BIN_DIR, default build/bin of
# this tree) on the example input and on a small simulated barcoded run with
# guides, each at 1 and 8 threads, into OUT/<input>/<program>-t<threads>/.
# The second compares two such directories, every result file byte for byte
# (the logs aside: they hold times; and the inputs, whose @PG line names
# their path), and prints IDENTICAL or what differs;
# its exit status is 0 only when they are identical.
# Environment: BENCH_DATA (/tmp/tarsel-bench) caches the simulated run,
# BENCH_KIT (../shared/bench next to the checkout) holds the simulator.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --compare ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --compare A B" >&2; exit 2; }
  if diff -r -x '*.log' -x stdout.txt -x stderr.txt -x inputs "$2" "$3"; then
    echo IDENTICAL
  else
    echo DIFFERENT
    exit 1
  fi
  exit 0
fi

[ $# -ge 1 ] || { echo "usage: $0 OUT [BIN_DIR]" >&2; exit 2; }
OUT=$(mkdir -p "$1" && cd "$1" && pwd)
BIN=$(readlink -f "${2:-$HERE/../build/bin}")
KIT=${BENCH_KIT:-$HERE/../../shared/bench}
DATA=${BENCH_DATA:-/tmp/tarsel-bench}
SIM=$DATA/sim-check

# The example and its guide: the first allele of the two.
mkdir -p "$OUT/inputs"
samtools view -b -o "$OUT/inputs/two_alleles.bam" "$HERE/../examples/two_alleles.sam"
printf '>g locus\n%s\n' "$(head -1 "$HERE/../examples/two_alleles.sam.alleles")" > "$OUT/inputs/guide.fasta"

# Three barcoded samples of two loci of 1 kb, with guides.
if [ ! -s "$SIM/sim.subreads.bam" ]; then
  mkdir -p "$SIM"
  /usr/bin/python3 "$KIT/simamp.py" -o "$SIM" --seed 505 --loci 2 --length 1000 --alleles 2 --snps 3 \
    --indels 1 --samples 3 --molecules 40 --passes 6 --guides > "$SIM.log" 2>&1
fi

run() { # input-name program threads minLength args...
  local dir=$OUT/$1/$2-t$3 program=$2 threads=$3 minlen=$4
  shift 4
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && "$BIN/$program" --minLength "$minlen" --numThreads "$threads" --logFile run.log "$@" \
     > stdout.txt 2> stderr.txt) || { echo "failed: $dir" >&2; exit 1; }
}

for threads in 1 8; do
  run example tarsel "$threads" 100 "$OUT/inputs/two_alleles.bam"
  run example tarselgc "$threads" 100 "$OUT/inputs/guide.fasta" "$OUT/inputs/two_alleles.bam"
  run barcoded tarsel "$threads" 800 "$SIM/sim.subreads.bam"
  run barcoded tarselgc "$threads" 800 "$SIM/guides.fasta" "$SIM/sim.subreads.bam"
done
echo "outputs in $OUT"
