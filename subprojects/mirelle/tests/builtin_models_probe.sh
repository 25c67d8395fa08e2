# The compiled-in models are listed without a chemistry bundle and serve the
# model probes by chemistry name.
unset ZERN_CHEMISTRY_BUNDLE_DIR
"$PROBE" models > models.txt
for key in "K1-R1::Snr::Compiled" "M/K2-R2/beta::Marginal::Compiled" "M/K2-R2.1::PwSnrA::Compiled" \
           "M/K2-R2.2::PwSnr::Compiled" "M/K2-R2.3::PwSnr::Compiled" "M/K3-R3::PwSnr::Compiled" \
           "M/K3-R3/5.0::PwSnr::Compiled"; do
    grep -qxF "$key" models.txt || { echo "missing $key" >&2; cat models.txt >&2; exit 1; }
done

for chem in K1-R1 M/K2-R2/beta M/K2-R2.1 M/K2-R2.2 M/K2-R2.3 M/K3-R3; do
    out=$("$PROBE" ll --model "builtin:$chem" --template ACGTTGCAACGT --read ACGTTGCAACGT)
    case "$out" in
        "LL "*) ;;
        *) echo "ll under $chem: '$out'" >&2; exit 1 ;;
    esac
    one=$("$PROBE" simulate --model "builtin:$chem" --template ACGTTGCAACGTTTGACCA --seed 5)
    two=$("$PROBE" simulate --model "builtin:$chem" --template ACGTTGCAACGTTTGACCA --seed 5)
    [ "$one" = "$two" ] || { echo "simulate under $chem differs between runs" >&2; exit 1; }
done

# The probe reads carry PulseWidth 1, which this chemistry never emits for A
# or G: no alignment explains them.
out=$("$PROBE" ll --model builtin:M/K3-R3/5.0 --template ACGTTGCA --read ACGTTGCA)
[ "$out" = "STATE ALPHA/BETA MISMATCH" ] || { echo "v5: '$out'" >&2; exit 1; }
out=$("$PROBE" ll --model builtin:M/K3-R3/5.0 --template CTTCCTTC --read CTTCCTTC)
case "$out" in "LL "*) ;; *) echo "v5 C/T: '$out'" >&2; exit 1 ;; esac

rc=0
"$PROBE" ll --model builtin:NO-SUCH --template ACGT --read ACGT 2> err || rc=$?
[ "$rc" = 2 ] && grep -q "no built-in model for chemistry 'NO-SUCH'" err || { echo "unknown chemistry: rc $rc" >&2; exit 1; }

# A draft with a substitution, an insertion and a deletion is polished back
# to the truth under each compiled-in model.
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
for chem in K1-R1 M/K2-R2/beta M/K2-R2.1 M/K2-R2.2 M/K3-R3/5.0; do
    "$PROBE" polish --model "builtin:$chem" --truth "$truth" --draft "$draft" --reads 30 --seed 11 > out
    [ "$(sed -n 1p out)" = "converged 1" ] || { echo "$chem: $(head -n 1 out)" >&2; exit 1; }
    [ "$(sed -n 2p out)" = "template $truth" ] || { echo "$chem: $(sed -n 2p out)" >&2; exit 1; }
done
