#!/usr/bin/env python3
"""Writes a small unaligned subread SAM of two alleles of one amplicon.

Usage: make_two_alleles.py OUT.sam [READS_PER_ALLELE] [SEED]

examples/two_alleles.sam is the output of: make_two_alleles.py two_alleles.sam 60

The two allele sequences are also written, one per line, to OUT.sam.alleles.

Every molecule (ZMW) carries three subreads of one allele; subreads have a
low rate of random substitutions, insertions and deletions. The read group
is of the base-only chemistry K1-R1, so no pulse features are needed.
"""
import hashlib
import random
import sys

out = sys.argv[1]
per_allele = int(sys.argv[2]) if len(sys.argv) > 2 else 30
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)

movie = "m54"
rg = hashlib.md5((movie + "//SUBREAD").encode()).hexdigest()[:8]

allele_a = "".join(rng.choice("ACGT") for _ in range(400))
allele_b = list(allele_a)
for pos in (60, 140, 200, 260, 330):
    allele_b[pos] = {"A": "G", "G": "A", "C": "T", "T": "C"}[allele_b[pos]]
allele_b = "".join(allele_b)


def mutate(seq, rate=0.01):
    read = []
    for base in seq:
        r = rng.random()
        if r < rate / 3:
            continue  # deletion
        if r < 2 * rate / 3:
            read.append(rng.choice("ACGT"))  # insertion before the base
        if r < rate and r >= 2 * rate / 3:
            read.append(rng.choice([b for b in "ACGT" if b != base]))
            continue
        read.append(base)
    return "".join(read)


with open(out + ".alleles", "w") as f:
    f.write(allele_a + "\n" + allele_b + "\n")

with open(out, "w") as f:
    f.write("@HD\tVN:1.6\tSO:unknown\tqr:5.0.0\n")
    f.write(
        "@RG\tID:%s\tPL:QUORIN\tDS:READTYPE=SUBREAD;BINDINGKIT=201100001;"
        "SEQUENCINGKIT=202100001;BASECALLERVERSION=2.1.0;FRAMERATEHZ=100.0\tPU:%s\n"
        % (rg, movie)
    )
    hole = 0
    for allele in (allele_a, allele_b):
        for _ in range(per_allele // 3):
            hole += 1
            start = 0
            for _ in range(3):
                seq = mutate(allele)
                end = start + len(seq)
                f.write(
                    "%s/%d/%d_%d\t4\t*\t0\t255\t*\t*\t0\t0\t%s\t%s\tRG:Z:%s\tzm:i:%d\t"
                    "qs:i:%d\tqe:i:%d\trq:f:0.9\tsn:B:f,8,9,10,11\tcx:i:3\tnp:i:1\n"
                    % (movie, hole, start, end, seq, "!" * len(seq), rg, hole, start, end)
                )
                start = end + 50
