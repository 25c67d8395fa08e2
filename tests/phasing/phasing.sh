# Two loci, one of them with two alleles, as noisy subread copies on both
# strands: the probe clusters them, separates the alleles and polishes every
# consensus back to its truth (in either orientation: a cluster's draft takes
# the strand of its first read).
"$PYTHON" - <<'PY'
import random
rng = random.Random(5)
def bases(n):
    return "".join(rng.choice("ACGT") for _ in range(n))
def revcomp(s):
    return s[::-1].translate(str.maketrans("ACGT", "TGCA"))
def noisy(s):
    out = []
    for c in s:
        u = rng.random()
        if u < 0.01: out.append(rng.choice("ACGT"))
        elif u < 0.02: out.append(c + rng.choice("ACGT"))
        elif u < 0.03: pass
        else: out.append(c)
    return "".join(out)
a = bases(300)
b = list(a)
for p in (60, 120, 180, 240):
    b[p] = "G" if a[p] == "A" else "A"
b = "".join(b)
c = bases(300)
with open("truth.txt", "w") as t:
    for s in sorted(min(x, revcomp(x)) for x in (a, b, c)):
        t.write(s + "\n")
with open("reads.fasta", "w") as f:
    n = 0
    for s in (a, b, c, c):
        for k in range(30):
            n += 1
            r = noisy(s)
            f.write(">r%d\n%s\n" % (n, r if k % 2 == 0 else revcomp(r)))
PY
# Sequences of standard input, each in its smaller orientation, sorted.
canonical() {
    "$PYTHON" -c '
import sys
rc = lambda s: s[::-1].translate(str.maketrans("ACGT", "TGCA"))
for s in sorted(min(l.strip(), rc(l.strip())) for l in sys.stdin):
    print(s)'
}

"$PROBE" phase reads.fasta --numThreads 2 > out.tsv
cut -f5 out.tsv | canonical > found.txt
diff found.txt truth.txt
[ "$(wc -l < out.tsv)" -eq 3 ]
if "$PROBE" phase 2>err; then exit 1; fi
grep -q "usage: phase" err

# The two alleles alone in one coarse cluster: fine phasing splits them into
# two daughter phases (ids 1 and 2).
head -n 120 reads.fasta > alleles.fasta
"$PROBE" phase alleles.fasta --noClustering --numThreads 2 > phased.tsv
[ "$(wc -l < phased.tsv)" -eq 2 ]
[ "$(cut -f2 phased.tsv | sort | tr '\n' ' ')" = "1 2 " ]
cut -f5 phased.tsv | canonical > phased.txt
[ "$(grep -cxFf phased.txt truth.txt)" -eq 2 ]
