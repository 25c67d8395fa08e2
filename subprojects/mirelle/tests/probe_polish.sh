# The polishing probe subcommands: emission moments, candidate mutations,
# and a draft with a substitution, an insertion and a deletion polished back
# to the truth under a Marginal, an Snr and a PwSnrA model file.
fail() { echo "FAIL: $*" >&2; exit 1; }

sed 's/"SubstitutionRate": 0.02/"SubstitutionRate": 0.1/; s/TEST-SNR/TEST-SNR-10/' "$TEST_DATA/snr.json" > snr10.json
[ "$("$PROBE" moment --model snr10.json MATCH 0)" = "-0.4349442022582592" ] || fail "moment 0: $("$PROBE" moment --model snr10.json MATCH 0)"
[ "$("$PROBE" moment --model snr10.json MATCH 1)" = "1.1668051173362648" ] || fail "moment 1"
[ "$("$PROBE" moment --model snr10.json --context CA REPEAT 0)" = "0" ] || fail "repeat moment"
rc=0
"$PROBE" moment --model snr10.json SKIP 0 2>err || rc=$?
[ "$rc" = 2 ] && grep -q 'invalid move!' err || fail "skip moment: $rc $(cat err)"

# builtin:NAME is the compiled-in model of that chemistry, as for the model
# probe subcommands.
[ "$("$PROBE" moment --model builtin:K1-R1 MATCH 0)" = "-0.03729482052000359" ] || fail "built-in moment"
rc=0
"$PROBE" moment --model builtin:NO-SUCH MATCH 0 2>err || rc=$?
[ "$rc" = 2 ] && grep -q "no built-in model for chemistry 'NO-SUCH'" err || fail "unknown built-in: $rc $(cat err)"

"$PROBE" candidates ACG 0 1 > cands
[ "$(head -n 1 cands)" = 'Mutation::Insertion(0, "A")' ] || fail "candidates: $(cat cands)"
[ "$(sed -n 5p cands)" = 'Mutation::Deletion(0, 1)' ] || fail "candidates: $(cat cands)"
[ "$(wc -l < cands)" = 11 ] || fail "candidates: $(cat cands)"
rc=0
"$PROBE" candidates ACG 2 9 2>err || rc=$?
[ "$rc" = 2 ] || fail "candidates beyond the template: $rc"

read -r truth draft < <("$PYTHON" - <<'PY'
import random
random.seed(20)
t = ''.join(random.choice('ACGT') for _ in range(300))
d = list(t)
d[60] = 'A' if t[60] != 'A' else 'C'
d.insert(150, 'G' if t[150] != 'G' else 'T')
del d[240]
print(t, ''.join(d))
PY
)
for model in marginal snr pwsnra; do
    "$PROBE" polish --model "$TEST_DATA/$model.json" --truth "$truth" --draft "$draft" --reads 30 --seed 11 > out
    [ "$(sed -n 1p out)" = "converged 1" ] || fail "$model: $(head -n 1 out)"
    [ "$(sed -n 2p out)" = "template $truth" ] || fail "$model: $(sed -n 2p out)"
    [ "$(sed -n 3p out | wc -w)" = 301 ] || fail "$model: qvs $(sed -n 3p out)"
    [ "$(sed -n 3p out | cut -d' ' -f1)" = qvs ] || fail "$model: qvs line"
done
