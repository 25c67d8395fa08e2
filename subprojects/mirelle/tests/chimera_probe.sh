# tarsel-probe chimera labels a crossover of two parents given in order of
# decreasing abundance, and refuses abundances given out of order.
"$PYTHON" - > family.txt <<'PY'
import random
rng = random.Random(8)
a = ''.join(rng.choice('ACGT') for _ in range(400))
b = list(a)
for at in range(10, 400, 20):  # 20 well-spread substitutions
    b[at] = {'A': 'C', 'C': 'G', 'G': 'T', 'T': 'A'}[b[at]]
b = ''.join(b)
print('A 500', a)
print('B 300', b)
print('C 50', a[:200] + b[200:])
PY
"$PROBE" chimera < family.txt > labels.txt
cat labels.txt
[ "$(sed -n 1p labels.txt)" = "A 0 N/A N/A -1 -1" ]
[ "$(sed -n 2p labels.txt)" = "B 0 N/A N/A -1 -1" ]
read -r name chimeric parentA parentB crossover score < <(sed -n 3p labels.txt)
[ "$name $chimeric $parentA $parentB" = "C 1 A B" ]
# between the last substitution of A's half and the first of B's
[ "$crossover" -gt 190 ] && [ "$crossover" -le 210 ]

# B (300) before A (500)
status=0
(sed -n 2p family.txt; sed -n 1p family.txt) | "$PROBE" chimera > /dev/null 2> err || status=$?
[ "$status" -eq 2 ]
grep -qx "Sequences analyzed out of order!" err

# malformed lines are refused
status=0
echo "A lots ACGT" | "$PROBE" chimera > /dev/null 2> err || status=$?
[ "$status" -eq 2 ]
grep -q "expected 'NAME ABUNDANCE SEQUENCE'" err
