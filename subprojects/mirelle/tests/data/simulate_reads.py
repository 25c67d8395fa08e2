# Writes template.txt, reads.txt (30 reads of a random 1.5 kb template with
# about 2 % substitutions, insertions and deletions, every second one
# reverse-complemented) and orientation.txt ("<index> <0|1>" per read).
# Usage: simulate_reads.py SEED
import random, sys
seed = int(sys.argv[1])
rng = random.Random(seed)
tpl = ''.join(rng.choice('ACGT') for _ in range(1500))
comp = {'A': 'T', 'C': 'G', 'G': 'C', 'T': 'A'}
with open('template.txt', 'w') as t:
    t.write(tpl + '\n')
with open('reads.txt', 'w') as r, open('orientation.txt', 'w') as o:
    for i in range(30):
        out = []
        for c in tpl:
            if rng.random() < 0.007:
                out.append(rng.choice('ACGT'))
            x = rng.random()
            if x < 0.007:
                continue
            if x < 0.014:
                out.append(rng.choice([b for b in 'ACGT' if b != c]))
            else:
                out.append(c)
        read = ''.join(out)
        rc = i % 2
        if rc:
            read = ''.join(comp[c] for c in reversed(read))
        r.write(read + '\n')
        o.write('%d %d\n' % (i, rc))
