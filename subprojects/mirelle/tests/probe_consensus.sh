# The consensus probe subcommands, as a table of command lines and outputs;
# the rows at the end must fail with status 2 and a message.
check() {
    local expected=$1
    shift
    local got
    got=$("$PROBE" "$@")
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $* -> '$got', expected '$expected'" >&2
        exit 1
    fi
}
check '-NACGT' rc ACGTN-
check 'RYcgt' rc acgRY
check 'ATCT' apply ACGT D:2:1 I:1:T
check 'TG' apply A S:0:G I:0:T
check 'ACGT' apply ACGT
check 'Mutation::Deletion(0, 2)' window D:8:4 10 5
check 'Mutation::Substitution(3, "AC")' window S:13:ACGT 10 5
check 'Mutation::Insertion(5, "A")' window I:15:A 10 5
check 'none' window I:16:A 10 5
check 'DMM 2' align AAC AC
check 'MDM 2' align --linear AAC AC
check 'R -2' align --scores 0,-2,-1,-1 A C
check 'DI -2' align --scores 0,-3,-1,-1 A C

fails() {
    local rc=0
    "$PROBE" "$@" >out 2>err || rc=$?
    if [ "$rc" != 2 ] || [ ! -s err ]; then
        echo "FAIL: $* should fail with status 2 and a message (got $rc)" >&2
        exit 1
    fi
}
fails rc AXG
fails apply ACGT I:9:A
fails apply ACGT X:1:A
fails apply ACGT D:-1:1
fails window D:8 10 5
fails align --scores 1,2,3 A C
fails align A
grep -q 'X is an invalid base!' <("$PROBE" rc AXG 2>&1 || true)
