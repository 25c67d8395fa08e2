# The model probe subcommands: model listing from a directory and from a
# broken chemistry bundle, evaluator states, repeatable simulation, and
# mutated log-likelihoods against log-likelihoods of mutated templates.
model="$TEST_DATA/marginal.json"
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir models models/d.json
cp "$model" models/b.json
cp "$model" models/a.txt
sed 's/TEST-MARGINAL/UPPER-CASE/' "$model" > models/c.JSON
out=$("$PROBE" models --model-path models)
[ "$(grep -c '::FromFile$' <<<"$out")" = 1 ] || fail "models: $out"
grep -qx 'TEST-MARGINAL::Marginal::FromFile' <<<"$out" || fail "models: $out"
[ "$(tail -n 1 <<<"$out")" = "loaded 1" ] || fail "models: $out"

rc=0
ZERN_CHEMISTRY_BUNDLE_DIR=/nonexistent "$PROBE" models >out 2>err || rc=$?
[ "$rc" = 2 ] || fail "bundle: status $rc"
grep -q 'unable to load sable model updates from: /nonexistent' err || fail "bundle: $(cat err)"

[ "$("$PROBE" ll --model "$model" --template A --read A)" = "STATE TEMPLATE TOO SMALL" ] || fail "too small"
[ "$("$PROBE" ll --model "$model" --template AC --read A)" = "STATE ALPHA/BETA MISMATCH" ] || fail "mismatch"
[ "$("$PROBE" ll --model "$model" --template ACGT --read ACNT)" = "STATE ILLEGAL BASE" ] || fail "illegal base"

tpl=GATTACAGGCATTCAGACCTAGTTCA
"$PROBE" simulate --model "$model" --template "$tpl" --seed 42 > sim1
"$PROBE" simulate --model "$model" --template "$tpl" --seed 42 > sim2
cmp -s sim1 sim2 || fail "simulate is not repeatable"
[ "$(wc -l < sim1)" = 2 ] || fail "simulate output: $(cat sim1)"
read=$(head -n 1 sim1)

value() { awk '$1 == "LL" { print $2 }' <<<"$1"; }
n=${#tpl}
for strand in F R; do
    for pos in 0 1 2 3 4 12 $((n - 3)) $((n - 2)) $((n - 1)) $n; do
        muts="I:$pos:A I:$pos:G"
        if [ "$pos" -lt "$n" ]; then muts="$muts D:$pos:1 S:$pos:C S:$pos:T"; fi
        for mut in $muts; do
            mutated=$("$PROBE" apply "$tpl" "$mut")
            a=$(value "$("$PROBE" mutll --model "$model" --template "$tpl" --read "$read" --strand $strand "$mut")")
            b=$(value "$("$PROBE" ll --model "$model" --template "$mutated" --read "$read" --strand $strand)")
            awk -v a="$a" -v b="$b" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && d <= 1e-6 * (b < 0 ? -b : b)) }' ||
                fail "$strand $mut: mutll $a, ll of $mutated $b"
        done
    done
done
