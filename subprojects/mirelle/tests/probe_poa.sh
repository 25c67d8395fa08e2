# The POA probe subcommands: worked examples, a seeded POA of noisy reads in
# both orientations, the sparse aligner, and argument errors.
check() {
    local expected=$1
    shift
    local got
    got=$("$PROBE" "$@" < input)
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $* -> '$got', expected '$expected'" >&2
        exit 1
    fi
}

printf 'ACGT\nACGT\nACCT\n' > input
check 'ACGT' poa --global
check 'ACGT' poa
check 'ACGT' poa --semiglobal
printf 'AC\n' > input
check "AC
Id,Base,Reads,SpanningReads,Score,ReachingScore
0,^,0,0,0,0
2,A,1,1,0.9999,0.9999
3,C,1,1,0.9999,1.9998
1,\$,0,0,0,0" poa --csv
: > input
check '' poa

# Thirty reads, every second one reverse-complemented: the template comes
# back exactly, with every read's orientation.
"$PYTHON" "$TEST_DATA/simulate_reads.py" 1
"$PROBE" seeded-poa < reads.txt > out.txt
if [ "$(head -n 1 out.txt)" != "$(cat template.txt)" ]; then
    echo "FAIL: seeded-poa consensus differs from the template" >&2
    exit 1
fi
tail -n +2 out.txt | cut -d' ' -f1,2 > got-orientation.txt
diff got-orientation.txt orientation.txt
[ "$(tail -n +2 out.txt | wc -l)" = 30 ]

# The query is a piece of target 1; its reverse complement also finds it.
"$PYTHON" - <<'PY' > input
import random
rng = random.Random(3)
for _ in range(4):
    print(''.join(rng.choice('ACGT') for _ in range(300)))
PY
query=$(sed -n 2p input | cut -c51-150)
rcquery=$(echo "$query" | rev | tr ACGT TGCA)
check '1 91 0 100 50 150' sparse-align --q 10 "$query"
[ "$("$PROBE" sparse-align --q 10 "$rcquery" < input | cut -d' ' -f1,2)" = '1 91' ]

fails() {
    local rc=0
    "$PROBE" "$@" < input >out 2>err || rc=$?
    if [ "$rc" != 2 ] || [ ! -s err ]; then
        echo "FAIL: $* should fail with status 2 and a message (status $rc)" >&2
        exit 1
    fi
}
fails poa --bogus
fails seeded-poa --min-score
fails seeded-poa --min-score abc
fails sparse-align
fails sparse-align --q 20 ACGT
printf 'ACGT\n\nAC\n' > input
fails sparse-align --q 3 --max-results 0 ACGT
printf 'ACGT\nACGTX\n' > input
fails seeded-poa
