# tarsel-probe index builds the read index of BAM files that samtools wrote
# from generated SAM; dump-qri shows it. Expected rows come from samtools view
# (tag values as text) and pysam (virtual offsets), never from our own reader.

T=$'\t'

no_temp_files() {
  if [ -n "$(find . -maxdepth 1 -name '*.tmp')" ]; then
    echo "temporary files left behind:" >&2
    ls -a >&2
    exit 1
  fi
}

# --- 1,000 unmapped barcoded subreads; every tenth has no barcodes, every
# 25th has barcodes but no barcode quality.
cat > gen.py <<'PY'
import hashlib, random
random.seed(13)
movie = "m54"
rg = hashlib.md5((movie + "//SUBREAD").encode()).hexdigest()[:8]
print("@HD\tVN:1.6\tSO:unknown\tqr:3.0.5")
print(f"@RG\tID:{rg}\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:{movie}")
for i in range(1000):
    hole = 1000 + i // 3
    qs = random.randrange(0, 5000)
    n = random.randrange(20, 200)
    seq = "".join(random.choice("ACGT") for _ in range(n))
    tags = [f"RG:Z:{rg}", f"zm:i:{hole}", f"qs:i:{qs}", f"qe:i:{qs + n}",
            f"rq:f:{random.random():.4f}", f"cx:i:{random.randrange(0, 256)}"]
    if i % 10 != 9:
        tags.append(f"bc:B:S,{random.randrange(0, 96)},{random.randrange(0, 96)}")
        if i % 25 != 24:
            tags.append(f"bq:i:{random.randrange(0, 101)}")
    print("\t".join([f"{movie}/{hole}/{qs}_{qs + n}", "4", "*", "0", "255", "*", "*", "0", "0",
                     seq, "*"] + tags))
PY
"$PYTHON" gen.py > x.sam
samtools view -b -o x.bam x.sam
"$PROBE" index x.bam
no_temp_files

# Header: magic, version 3.0.1, flags BARCODE, 1000 rows, 18 zero bytes; then
# 7 basic and 3 barcode columns of 1000 rows each.
bgzip -dc x.bam.qri > x.raw
[ "$(head -c 32 x.raw | od -An -tx1 | tr -d ' \n')" = \
  "51524901010003000400e8030000$(printf '0%.0s' {1..36})" ]
[ "$(stat -c %s x.raw)" -eq $((32 + 1000 * (4 * 4 + 4 + 1 + 8) + 1000 * (2 + 2 + 1))) ]

# Expected rows: read-group id as a signed 32-bit number, qs, qe, zm, rq, cx,
# the record's virtual offset, then bc forward and reverse and bq, or -1.
samtools view x.bam > x.view
cat > expect.py <<'PY'
import sys
import pysam
pysam.set_verbosity(0)  # no index for x.bam is expected
offsets = []
with pysam.AlignmentFile("x.bam", "rb", check_sq=False) as f:
    offsets.append(f.tell())
    for _ in f:
        offsets.append(f.tell())
for line, offset in zip(open("x.view"), offsets):
    fields = line.rstrip("\n").split("\t")
    tags = {t[:2]: t[5:] for t in fields[11:]}
    rg = int(tags["RG"], 16)
    rg = rg - (1 << 32) if rg >= 1 << 31 else rg
    row = [rg, tags["qs"], tags["qe"], tags["zm"], tags["rq"], tags["cx"], offset]
    if "bc" in tags and "bq" in tags:
        row += tags["bc"].split(",")[1:] + [tags["bq"]]
    else:
        row += [-1, -1, -1]
    print("\t".join(str(v) for v in row))
PY
"$PYTHON" expect.py > expected.txt
"$PROBE" dump-qri x.bam.qri > dump.txt
[ "$(sed -n 1,3p dump.txt)" = "version${T}0x00030001
sections${T}4
numReads${T}1000" ]
sed '1,/^columns/d' dump.txt > rows.txt
[ "$(wc -l < rows.txt)" -eq 1000 ]
diff expected.txt rows.txt

# --- Coordinate-sorted, two references: 3 records on ref1, 2 on ref2, then 1
# unmapped. Mapped columns follow the CIGAR ('=' and 'X' counted, 'M' not).
rg=$(printf 'm1//SUBREAD' | md5sum | cut -c1-8)
header() {
  printf '@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:ref1\tLN:5000\n@SQ\tSN:ref2\tLN:5000\n'
  printf '@RG\tID:%s\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n' "$rg"
}
rec() {  # name flag ref pos mapq cigar seq
  printf '%s\t%s\t%s\t%s\t%s\t%s\t*\t0\t0\t%s\t*\tRG:Z:%s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$rg"
}
{
  header
  rec m1/1/0_10 0 ref1 101 60 2S6=2S AACCGGTTAA
  rec m1/2/0_10 16 ref1 101 50 4=1X1I4= AACCGGTTAA
  rec m1/3/0_10 0 ref1 201 40 10M AACCGGTTAA
  rec m1/4/0_10 0 ref2 11 30 5=2D5= AACCGGTTAA
  rec m1/5/0_10 0 ref2 12 20 10= AACCGGTTAA
  rec m1/6/0_10 4 '*' 0 255 '*' AACCGGTTAA
} > sorted.sam
samtools view -b -o sorted.bam sorted.sam
"$PROBE" index sorted.bam
no_temp_files
"$PROBE" dump-qri sorted.bam.qri > sorted.txt
cat > sorted.expected <<EOT
version${T}0x00030001
sections${T}3
numReads${T}6
reference${T}0${T}0${T}3
reference${T}1${T}3${T}5
reference${T}4294967295${T}5${T}6
EOT
[ "$(sed -n 1,6p sorted.txt)" = "$(cat sorted.expected)" ]
# tId tStart tEnd aStart aEnd revStrand nM nMM mapQV
sed '1,/^columns/d' sorted.txt | cut -f8- > mapped.txt
M=4294967295
cat > mapped.expected <<EOT
0${T}100${T}106${T}2${T}8${T}0${T}6${T}0${T}60
0${T}100${T}109${T}0${T}10${T}1${T}8${T}1${T}50
0${T}200${T}210${T}0${T}10${T}0${T}0${T}0${T}40
1${T}10${T}22${T}0${T}10${T}0${T}10${T}0${T}30
1${T}11${T}21${T}0${T}10${T}0${T}10${T}0${T}20
-1${T}${M}${T}${M}${T}${M}${T}${M}${T}0${T}0${T}0${T}255
EOT
diff mapped.expected mapped.txt

# Not sorted (ref1 comes back after ref2): no reference section, the rest as usual.
{ header; grep -e '^m1/1/' -e '^m1/4/' sorted.sam; grep '^m1/3/' sorted.sam; } > unsorted.sam
samtools view -b -o unsorted.bam unsorted.sam
"$PROBE" index unsorted.bam
[ "$(sed -n 2,4p <("$PROBE" dump-qri unsorted.bam.qri))" = "sections${T}1
numReads${T}3
columns${T}rgId${T}qStart${T}qEnd${T}holeNumber${T}readQual${T}ctxt_flag${T}fileOffset${T}tId${T}tStart${T}tEnd${T}aStart${T}aEnd${T}revStrand${T}nM${T}nMM${T}mapQV" ]

# --- No records but two references: 32 header bytes with 0 rows and flags
# REFERENCE, then the section with 3 empty entries.
header > empty.sam
samtools view -b -o empty.bam empty.sam
"$PROBE" index empty.bam
no_temp_files
[ "$(bgzip -dc empty.bam.qri | od -An -tx1 | tr -d ' \n')" = \
  "51524901010003000200$(printf '0%.0s' {1..44})0300000000000000ffffffffffffffff01000000ffffffffffffffffffffffffffffffffffffffff" ]
[ "$(sed -n 3p <("$PROBE" dump-qri empty.bam.qri))" = "numReads${T}0" ]

# --- The third record's read-group id is not hexadecimal: no row can be
# derived, so indexing fails and leaves neither an index (not even the stale
# one from before) nor temporary files.
{
  header
  printf '@RG\tID:zzzz\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m2\n'
  sed -n '5,6p' sorted.sam
  printf 'm2/1/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:zzzz\n'
} > badrg.sam
samtools view -b -o badrg.bam badrg.sam
echo stale > badrg.bam.qri
if "$PROBE" index badrg.bam 2> err.txt; then
  echo "indexing a BAM with a non-hexadecimal read group succeeded" >&2
  exit 1
else
  status=$?
fi
[ "$status" -eq 1 ]
grep -q stoul err.txt
[ ! -e badrg.bam.qri ]
no_temp_files

# --- An index cut short and recompressed: dump-qri fails instead of showing
# zero-filled rows.
head -c 20000 x.raw | bgzip -c > cut.bam.qri
if "$PROBE" dump-qri cut.bam.qri > /dev/null 2> err.txt; then
  echo "a cut index loaded" >&2
  exit 1
fi
grep -q "cut.bam.qri ends inside BasicData" err.txt

# --- An index name that is a symbolic link is replaced, not written through.
echo untouched > victim
ln -s victim link.bam.qri
cp sorted.bam link.bam
"$PROBE" index link.bam
[ "$(cat victim)" = untouched ]
[ -f link.bam.qri ] && [ ! -L link.bam.qri ]
cmp <(bgzip -dc link.bam.qri) <(bgzip -dc sorted.bam.qri)

# --- The index cannot be put in place (a directory holds its name): the error
# reaches the caller, the directory stays and no temporary file is left.
cp sorted.bam dir.bam
mkdir dir.bam.qri
if "$PROBE" index dir.bam 2> err.txt; then
  echo "indexing onto a directory succeeded" >&2
  exit 1
fi
grep -q "could not move the index into place" err.txt
[ -d dir.bam.qri ]
no_temp_files

# --- A BAM file whose records end inside a record: the reader's error reaches
# the caller and no partial index is left.
bgzip -dc x.bam > x.rawbam
head -c 50000 x.rawbam | bgzip -c > cutbam.bam
if "$PROBE" index cutbam.bam 2> err.txt; then
  echo "indexing a cut BAM file succeeded" >&2
  exit 1
fi
grep -q "corrupted BAM file" err.txt
[ ! -e cutbam.bam.qri ]
no_temp_files
