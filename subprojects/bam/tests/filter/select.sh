# tarsel-probe select reads a dataset's selection through the read indexes;
# every selection is compared with what samtools (or awk over samtools view)
# selects record by record from the same BAM files.

# --- 1,500 unmapped subreads of two movies with varied tags; some lack the
# barcode tags.
cat > gen.py <<'PY'
import hashlib, random, sys
random.seed(int(sys.argv[1]))
movies = sys.argv[2:]
print("@HD\tVN:1.6\tSO:unknown\tqr:3.0.5")
rgs = {}
for movie in movies:
    rgs[movie] = hashlib.md5((movie + "//SUBREAD").encode()).hexdigest()[:8]
    print(f"@RG\tID:{rgs[movie]}\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:{movie}")
for i in range(1500):
    movie = movies[i % len(movies)]
    hole = i // 2
    qs = random.randrange(0, 3000)
    n = random.randrange(20, 120)
    seq = "".join(random.choice("ACGT") for _ in range(n))
    tags = [f"RG:Z:{rgs[movie]}", f"zm:i:{hole}", f"qs:i:{qs}", f"qe:i:{qs + n}",
            f"rq:f:{random.randrange(60, 100) / 100:.2f}", f"cx:i:{random.randrange(0, 64)}"]
    if i % 7 != 6:
        tags.append(f"bc:B:S,{random.randrange(0, 4)},{random.randrange(0, 4)}")
        tags.append(f"bq:i:{random.randrange(0, 101)}")
    print("\t".join([f"{movie}/{hole}/{qs}_{qs + n}", "4", "*", "0", "255", "*", "*", "0", "0",
                     seq, "*"] + tags))
PY
"$PYTHON" gen.py 5 m1 m2 > x.sam
samtools view -b -o x.bam x.sam
"$PROBE" index x.bam

# A SubreadSet over x.bam with the given <Filter> elements.
dataset() {
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<SubreadSet><ExternalResources>'
    echo '<ExternalResource MetaType="SubreadFile.SubreadBamFile" ResourceId="x.bam"/>'
    echo "</ExternalResources><Filters>$1</Filters></SubreadSet>"
  } > ds.xml
}
filter() { echo "<Filter><Properties>$*</Properties></Filter>"; }
prop() { echo "<Property Name=\"$1\" Operator=\"$2\" Value=\"$3\"/>"; }

# select ds.xml must equal the names on standard input, as sets.
same_as() {
  sort > expected.txt
  "$PROBE" select ds.xml | sort > got.txt
  if ! cmp -s expected.txt got.txt; then
    echo "selection differs from the record-by-record one ($(wc -l < expected.txt) expected):" >&2
    diff expected.txt got.txt | head >&2
    exit 1
  fi
  [ "$("$PROBE" select ds.xml --count)" -eq "$(wc -l < expected.txt)" ]
}

# --- read accuracy and both adapter flags; two filters select the union.
accurate=$(prop rq '&gt;=' 0.85)$(prop cx '&amp;' 'ADAPTER_BEFORE | ADAPTER_AFTER')
dataset "$(filter "$accurate")"
samtools view -e '[rq]>=0.85 && ([cx] & 3)' x.bam | cut -f1 | same_as
[ "$(wc -l < got.txt)" -gt 100 ]

dataset "$(filter "$accurate")$(filter "$(prop zm '&lt;' 40)")"
samtools view -e '([rq]>=0.85 && ([cx] & 3)) || [zm]<40' x.bam | cut -f1 | same_as

# --- a file of read names, resolved against the dataset's directory.
samtools view x.bam | cut -f1 | awk 'NR % 9 == 4' > names.txt
dataset "$(filter "$(prop qname_file = names.txt)")"
samtools view -N names.txt x.bam | cut -f1 | same_as
[ "$(wc -l < got.txt)" -eq "$(wc -l < names.txt)" ]

# --- ZMW lists and the movie filter.
dataset "$(filter "$(prop zm == '[3,17,250,749]')")"
samtools view -e '[zm]==3 || [zm]==17 || [zm]==250 || [zm]==749' x.bam | cut -f1 | same_as
dataset "$(filter "$(prop movie == m2)" "$(prop zm '&gt;' 700)")"
samtools view -e '[zm]>700' x.bam | cut -f1 | grep '^m2/' | same_as

# --- barcodes: a pair, a forward list, and a minimum barcode quality.
# Name, forward, reverse and quality of every record; the index holds -1
# for the three when a record lacks its barcodes.
bc_rows() {
  samtools view x.bam | awk -F'\t' '{
    f = -1; r = -1; q = -1
    for (i = 12; i <= NF; i++) {
      if ($i ~ /^bc:B:S,/) { split(substr($i, 8), v, ","); f = v[1]; r = v[2] }
      if ($i ~ /^bq:i:/) q = substr($i, 6)
    }
    print $1, f, r, q
  }'
}
dataset "$(filter "$(prop bc == '[1,2]')")"
bc_rows | awk '$2 == 1 && $3 == 2 { print $1 }' | same_as
dataset "$(filter "$(prop bcf == '0,3')" "$(prop bq '&gt;=' 50)")"
bc_rows | awk '($2 == 0 || $2 == 3) && $4 >= 50 { print $1 }' | same_as
# Records without barcodes pass "not 1" as well.
dataset "$(filter "$(prop bc != 1)")"
bc_rows | awk '$2 != 1 || $3 != 1 { print $1 }' | same_as
[ "$(wc -l < got.txt)" -gt "$(bc_rows | awk '$2 >= 0' | wc -l)" ]

# --- reference names on a coordinate-sorted BAM, over two files.
cat > mapped.py <<'PY'
import hashlib, random
random.seed(11)
movie = "m3"
rg = hashlib.md5((movie + "//SUBREAD").encode()).hexdigest()[:8]
print("@HD\tVN:1.6\tSO:unknown\tqr:3.0.5")
for ref in ("chrA", "chrB", "chrC"):
    print(f"@SQ\tSN:{ref}\tLN:10000")
print(f"@RG\tID:{rg}\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:{movie}")
for i in range(600):
    seq = "".join(random.choice("ACGT") for _ in range(50))
    name = f"{movie}/{i}/0_50"
    tags = f"RG:Z:{rg}\tzm:i:{i}\tqs:i:0\tqe:i:50\trq:f:0.9\tcx:i:3"
    if i % 10 == 0:
        print(f"{name}\t4\t*\t0\t255\t*\t*\t0\t0\t{seq}\t*\t{tags}")
    else:
        ref = random.choice(("chrA", "chrB", "chrC"))
        print(f"{name}\t0\t{ref}\t{random.randrange(1, 9000)}\t60\t50=\t*\t0\t0\t{seq}\t*\t{tags}")
PY
"$PYTHON" mapped.py > m.sam
samtools sort -o sorted.bam m.sam
"$PROBE" index sorted.bam
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<AlignmentSet><ExternalResources>'
  echo '<ExternalResource MetaType="AlignmentFile.AlignmentBamFile" ResourceId="sorted.bam"/>'
  echo "</ExternalResources><Filters>$(filter "$(prop rname == chrB)")</Filters></AlignmentSet>"
} > ds.xml
samtools view -e 'rname=="chrB"' sorted.bam | cut -f1 | same_as
sed -i 's/Operator="=="/Operator="!="/' ds.xml
samtools view -e 'rname!="chrB"' sorted.bam | cut -f1 | same_as
[ "$(wc -l < got.txt)" -gt 400 ]

# --- files without a read index are listed, each on its own line.
cp x.bam y.bam
cp sorted.bam z.bam
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<SubreadSet><ExternalResources>'
  for f in z.bam x.bam y.bam; do
    echo "<ExternalResource MetaType=\"SubreadFile.SubreadBamFile\" ResourceId=\"$f\"/>"
  done
  echo '</ExternalResources></SubreadSet>'
} > ds.xml
status=0
"$PROBE" select ds.xml > out.txt 2> err.txt || status=$?
[ "$status" -eq 2 ]
[ ! -s out.txt ]
# Names as the dataset resolves them, in name order.
printf 'failed to open QriFilterCompositeBamReader because the following files are missing a QRI file:\n  %s\n  %s\n' \
  ./y.bam ./z.bam > expected_err.txt
head -n 3 err.txt | diff expected_err.txt -
