# Reads simulated by the base-only models, draw for draw against a small
# Python rendering of the simulator: minimal-standard generator, uniform
# doubles from two steps, rejection-sampled integers, cumulative discrete
# choice, the walk over the template sites and the emission of each base.
# K1-R1 templates use only the contexts of its measured coefficient rows
# (a next base A, or a T after a T).
"$PYTHON" - "$PROBE" <<'PY'
import math, random, subprocess, sys
probe = sys.argv[1]

class Gen:
    def __init__(self, seed): self.x = seed % 2147483647 or 1
    def __call__(self):
        self.x = self.x * 16807 % 2147483647
        return self.x

def uniform(g):
    x1 = g(); x2 = g()
    u = ((x1 - 1) + (x2 - 1) * 2147483646.0) / 4.6116860098374533e18
    return u if u < 1 else math.nextafter(1.0, 0.0)

def integer(g, a, b):
    n = b - a + 1; scaling = 2147483645 // n
    while True:
        x = g() - 1
        if x < n * scaling: return a + x // scaling

def choice(g, w):
    total = 0.0
    for v in w: total += v
    cum, run = [], 0.0
    for v in w:
        run += v / total; cum.append(run)
    cum[-1] = 1.0
    u = uniform(g)
    return next(k for k, c in enumerate(cum) if c >= u)

CODE = {'A': 1, 'C': 2, 'G': 4, 'T': 8, 'M': 3, 'R': 5, 'W': 9, 'S': 6, 'Y': 10, 'K': 12,
        'V': 7, 'H': 11, 'D': 13, 'B': 14, 'N': 15}

def mean(f, s, fn):
    bf = [b for b in range(4) if f >> b & 1]; bs = [b for b in range(4) if s >> b & 1]
    if len(bf) == 1 and len(bs) == 1: return fn(bf[0], bs[0])
    t = 0.0
    for x in bf:
        for y in bs: t += fn(x, y)
    return t / (len(bf) * len(bs))

def simulate(g, tpl, row, emission):
    codes = [CODE[c] for c in tpl]
    sites = [[mean(codes[k], codes[k + 1], lambda x, y: row(x, y)[m]) for m in range(4)]
             for k in range(len(tpl) - 1)] + [[1.0, 0.0, 0.0, 0.0]]
    seq, moves, p = '', [], 0
    while p < len(tpl):
        move = 0 if p == 0 else choice(g, sites[p - 1])
        f = 1 if p == 0 else codes[p - 1]
        moves.append(move)
        if move in (0, 3): p += 1
        if move != 3:
            seq += 'ACGT'[choice(g, [mean(f, codes[p - (move == 0)], lambda x, y: emission(move, r, x, y))
                                     for r in range(4)])]
            integer(g, 1, 3); integer(g, 1, 5)
    return seq, moves

# K1-R1: measured rows [SKIP, MATCH, STRAY] of (A, different), (A, repeated), (T, repeated).
K1 = {(0, 0): [[2.35936060895653, -0.463630601682986, 0.0179206897766131, -0.000230839937063052],
               [3.22847830625841, -0.0886820214931539, 0.00555981712798726, -0.000137686231186054],
               [-0.101031042923432, -0.0138783767832632, -0.00153408019582419, 7.66780338484727e-06]],
      (0, 1): [[3.76122480667588, -0.536010820176981, 0.0275375059387171, -0.000470200724345621],
               [3.57517725358548, -0.0257545295375707, -0.000163673803286944, 5.3256984681724e-06],
               [0.858421613302247, -0.0276654216841666, -8.85549766507732e-05, -4.85355908595337e-05]],
      (3, 1): [[5.39308368236762, -1.32931568057267, 0.107844580241936, -0.00316462903462847],
               [4.21031404956015, -0.347546363361823, 0.0293839179303896, -0.000893802212450644],
               [2.33143889851302, -0.586068444099136, 0.040044954697795, -0.000957298861394191]]}
K1E = [[0.9949494754352703, 0.0016835081882432233], [1.0, 0.0], [0.0, 0.3333333333333333]]

def k1r1(g, tpl):
    snr = [20.0 * uniform(g), 19.0 * uniform(g), 20.0 * uniform(g), 20.0 * uniform(g)]
    def row(x, y):
        s = snr[y]; e = []
        for c in K1[(y, int(x == y))]:
            e.append(math.exp(c[0] + c[1] * s + c[2] * (s * s) + c[3] * (s * s * s)))
        t = 1.0 + e[0] + e[1] + e[2]
        return [e[1] / t, 1.0 / t, e[2] / t, e[0] / t]
    return simulate(g, tpl, row, lambda m, r, x, y: K1E[m][int(r != y)])

BT = [[0.888913751, 0.021169653, 0.034937054, 0.054979542], [0.835822697, 0.036126801, 0.091992041, 0.036058461],
      [0.886427657, 0.022596867, 0.039619893, 0.051355584], [0.821252207, 0.072798639, 0.068161389, 0.037787765],
      [0.857630366, 0.072058988, 0.036435296, 0.033875351], [0.846000625, 0.032981179, 0.076759732, 0.044258463],
      [0.881462348, 0.042444137, 0.039293952, 0.036799562], [0.8790878, 0.022178294, 0.057073518, 0.041660389]]
BM = [[0.98041757, 0.011537479, 0.005804964, 0.002239987], [0.026122324, 0.972937583, 0.000367796, 0.000572296],
      [0.002544283, 0.002239375, 0.962042375, 0.033173967], [0.000509814, 0.001489097, 0.094228328, 0.903772761],
      [0.979840156, 0.012582917, 0.005185205, 0.002391722], [0.015528755, 0.984439781, 0.000000791, 0.0000307],
      [0.002667013, 0.002095727, 0.961571053, 0.033666207], [0.000506358, 0.001057035, 0.11612434, 0.882312267]]
BS = [[0, 0.254503401, 0.574809968, 0.170686631], [0.399446202, 0, 0.510664061, 0.089889737],
      [0.505214805, 0.188597323, 0, 0.306187872], [0.361855644, 0.132870306, 0.50527405, 0],
      [0, 0.21067635, 0.615161689, 0.17416196], [0.357451562, 0, 0.473482915, 0.169065523],
      [0.577147745, 0.169785817, 0, 0.253066438], [0.446834358, 0.144605809, 0.408559833, 0]]

def beta(g, tpl):
    for _ in range(4): 4.0 + 6.65 * uniform(g)
    ctx = lambda x, y: y if x == y else 4 + y
    table = lambda m, c: BM[c] if m == 0 else BS[c] if m == 2 else [float(r == c % 4) for r in range(4)]
    return simulate(g, tpl, lambda x, y: BT[ctx(x, y)], lambda m, r, x, y: table(m, ctx(x, y))[r])

names = ['MATCH', 'REPEAT', 'STRAY', 'SKIP']
rng = random.Random(7)
failures = 0
for chem, sim in (('K1-R1', k1r1), ('M/K2-R2/beta', beta)):
    for trial in range(25):
        if sim is k1r1:
            first = rng.choice('ACGTNRY')
            tpl = first + ('T' * rng.randint(0, 6) if first == 'T' else '') + 'A' * rng.randint(0, 40)
        else:
            tpl = ''.join(rng.choice('ACGTACGTACGTNRYKM') for _ in range(rng.randint(1, 80)))
        seed = rng.randint(1, 2147483646)
        out = subprocess.run([probe, 'simulate', '--model', 'builtin:' + chem, '--template', tpl, '--seed', str(seed)],
                             capture_output=True, text=True, check=True).stdout.split('\n')
        seq, moves = sim(Gen(seed), tpl)
        if out[:2] != [seq, ' '.join(names[m] for m in moves)]:
            failures += 1
            print(chem, tpl, seed, 'probe', out[:2], 'reference', seq, moves, file=sys.stderr)
sys.exit(1 if failures else 0)
PY
