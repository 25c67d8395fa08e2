# Opening refuses files that are not intact BAM with the library's messages.
T=$'\t'
printf "@HD${T}VN:1.6${T}qr:3.0.5\n@SQ${T}SN:c${T}LN:9\nr${T}4${T}*${T}0${T}255${T}*${T}*${T}0${T}0${T}AC${T}*\n" > good.sam
samtools view --no-PG -b -o good.bam good.sam
[ "$("$PROBE" open good.bam)" = ok ]

expect_failure() {  # expected message, then the BAM file
    if "$PROBE" open "$2" > out 2> err; then
        echo "opened $2" >&2
        exit 1
    fi
    printf '%s\n' "$1" > expected
    diff expected err
}

# Missing the BGZF end-of-file block (the last 28 bytes).
head -c -28 good.bam > truncated.bam
expect_failure "truncated.bam : is missing EOF block
" truncated.bam

# A SAM file named .bam, plain and compressed.
cp good.sam text.bam
expect_failure "expected BAM, unknown format" text.bam
bgzip -c good.sam > sam-gz.bam
expect_failure "expected BAM, unknown format" sam-gz.bam

expect_failure "could not open BAM file: missing.bam" missing.bam

# A Quorin BAM version older than the minimum.
printf "@HD${T}VN:1.6${T}qr:3.0.0\n" > old.sam
samtools view --no-PG -b -o old.bam old.sam
expect_failure "invalid Quorin BAM version number (3.0.0) is older than the minimum supported version (3.0.1)" old.bam

# Garbage bytes cut from the middle of a BAM: an error, never a crash.
head -c 40 good.bam > short.bam
for cut in 40 100; do
    head -c "$cut" good.bam > short.bam
    rc=0
    "$PROBE" open short.bam 2> err || rc=$?
    [ "$rc" -eq 2 ] && [ -s err ]
done
