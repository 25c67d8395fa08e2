# A BAM whose record stream ends inside a record fails with the reason that
# matches the cut: inside the length field, the fixed part or the variable
# data. The files keep a valid BGZF end, so only the reader sees the damage.

header() {
  printf '@HD\tVN:1.6\tSO:unknown\n'
  printf '@RG\tID:0badcafe\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m1\n'
}
{ header; printf 'm1/1/0_8\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGT\tIIIIIIII\tRG:Z:0badcafe\n'; } > one.sam
header > none.sam
samtools view --no-PG -b -o one.bam one.sam
samtools view --no-PG -b -o none.bam none.sam
bgzip -dc one.bam > one.raw
bgzip -dc none.bam > none.raw
start=$(stat -c %s none.raw)   # the first record starts right after the header

check() {  # bytes-into-the-record expected-reason
  head -c $((start + $1)) one.raw | bgzip -c > cut.bam
  if "$PROBE" count cut.bam > out 2> err; then
    echo "reading a file cut at $1 succeeded" >&2
    exit 1
  fi
  grep -qxF "corrupted BAM file: $2 (cut.bam)" err || { cat err >&2; exit 1; }
}
check 2 "probably truncated"
check 14 "could not read BAM record's' core data"
check 40 "could not read BAM record's' variable-length data"

# The uncut stream, recompressed the same way, reads fine.
bgzip -c one.raw > whole.bam
[ "$("$PROBE" count whole.bam)" = 1 ]
