# The probe fills read sets from BAM files that samtools wrote from generated
# SAM, along both paths, and lists barcode pairs and guide assignments. The
# expected reads, pairs and groups are worked out by the generator itself.

cat > gen.py <<'PY'
import random
random.seed(5)
comp = {"A": "T", "C": "G", "G": "C", "T": "A"}
def rc(s): return "".join(comp[b] for b in reversed(s))
def bases(n): return "".join(random.choice("ACGT") for _ in range(n))

guides = [bases(800), bases(800), bases(800)]
with open("guides.fa", "w") as f:
    f.write(">r1 locusA\n%s\n>r2 locusB\n%s\n>r3 x locusA\n%s\n" % tuple(guides))

movies = ["m1", "m2"]
print("@HD\tVN:1.6\tSO:unknown\tqr:3.0.5")
for k, movie in enumerate(movies):
    print("@RG\tID:%08x\tPL:QUORIN\tDS:READTYPE=SUBREAD;BINDINGKIT=201-100-004;"
          "SEQUENCINGKIT=202-100-007;BASECALLERVERSION=4.0.1\tPU:%s" % (0xabc0 + k, movie))

passing, pairs, groups, fasta = [], set(), {"locusA": 0, "locusB": 0}, []
for i in range(400):
    k = i % 2
    movie, hole, qs = movies[k], 100 + i // 3, 10 * (i % 3)
    g = random.randrange(4)  # 3: no guide
    if g < 3:
        start = random.randrange(0, 100)
        seq = guides[g][start:start + random.randrange(600, 700)]
        if random.random() < 0.5: seq = rc(seq)
    else:
        seq = bases(random.randrange(20, 700))
    n = len(seq)
    rq = round(random.uniform(0.6, 1.0), 3)
    snr = [round(random.uniform(3, 10), 2) for _ in range(4)]
    cx = random.randrange(64)
    bc = (random.randrange(3), random.randrange(3)) if random.random() < 0.9 else None
    name = "%s/%d/%d_%d" % (movie, hole, qs, qs + n)
    tags = ["RG:Z:%08x" % (0xabc0 + k), "zm:i:%d" % hole, "qs:i:%d" % qs, "qe:i:%d" % (qs + n),
            "rq:f:%s" % rq, "cx:i:%d" % cx, "sn:B:f," + ",".join(map(str, snr))]
    if bc:
        tags += ["bc:B:S,%d,%d" % bc, "bq:i:40"]
        pairs.add(bc)
    print("\t".join([name, "4", "*", "0", "255", "*", "*", "0", "0", seq, "*"] + tags))
    if 50 <= n <= 650 and rq >= 0.8 and min(snr) >= 4:
        passing.append(name)
        if g < 3: groups[["locusA", "locusB", "locusA"][g]] += 1
    fasta.append(">%s\n%s\n" % (name, seq))
    with open("expected_group.txt", "a") as f:
        f.write("%s\t%d\n" % (name, [0, 1, 0, -1][g]))

open("reads.fa", "w").write("".join(fasta))
open("expected_reads.txt", "w").write("".join(sorted(p + "\n" for p in passing)))
open("expected_pairs.txt", "w").write("".join("%d--%d\t%d--%d\n" % (a, b, a, b) for a, b in sorted(pairs)))
open("expected_groups.txt", "w").write("subset locusA %d\nsubset locusB %d\n" % (groups["locusA"], groups["locusB"]))
PY
"$PYTHON" gen.py > x.sam
samtools view -b -o x.bam x.sam

filters=(--minLength 50 --maxLength 650 --minReadScore 0.8 --minSnr 4 --maxReads 100000)

# Record path, then the read-index path: the same reads.
"$PROBE" readset-fill x.bam "${filters[@]}" > slow.txt
[ "$(head -1 slow.txt)" = "subset All $(wc -l < expected_reads.txt) $(wc -l < expected_reads.txt)" ]
tail -n +2 slow.txt | cut -f1 | sort > slow_reads.txt
diff expected_reads.txt slow_reads.txt
"$PROBE" index x.bam
"$PROBE" readset-fill x.bam --fast "${filters[@]}" | tail -n +2 | cut -f1 | sort > fast_reads.txt
diff expected_reads.txt fast_reads.txt
grep -q $'\tM/K3-R3$' slow.txt

# A small reservoir keeps exactly its capacity, the same reads on every run.
"$PROBE" readset-fill x.bam "${filters[@]}" --maxReads 7 > small1.txt
"$PROBE" readset-fill x.bam "${filters[@]}" --maxReads 7 > small2.txt
[ "$(tail -n +2 small1.txt | wc -l)" -eq 7 ]
cmp small1.txt small2.txt

# Barcode pairs of the run, by records and by index.
"$PROBE" barcode-pairs x.bam > pairs.txt
diff expected_pairs.txt pairs.txt
"$PROBE" barcode-pairs x.bam --fast > pairs_fast.txt
diff expected_pairs.txt pairs_fast.txt
[ "$("$PROBE" barcode-pairs x.bam --ignoreBc)" = none ]

# Guide groups: every read of a guide goes to its group, either strand.
"$PROBE" guide-assign guides.fa reads.fa | cut -f1,3 > groups.txt
diff expected_group.txt groups.txt
"$PROBE" readset-fill x.bam --guide guides.fa "${filters[@]}" | grep '^subset' | cut -d' ' -f1-3 > subsets.txt
diff expected_groups.txt subsets.txt
