# The dataset probe commands agree with samtools and xmllint: record names of
# a file of file names and of an XML dataset naming the same BAM files,
# resolved resource paths, XML round trips, FASTA reading.

T=$'\t'
mkbam() {  # name, movie, record count
  {
    printf '@HD\tVN:1.6\tSO:unknown\tqr:3.0.5\n'
    printf '@RG\tID:0badcafe\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:%s\n' "$2"
    for ((i = 0; i < $3; ++i)); do
      printf '%s/%d/0_8\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGT\tIIIIIIII\tRG:Z:0badcafe\n' "$2" "$i"
    done
  } > "$1.sam"
  samtools view -b -o "$1" "$1.sam"
}

mkdir -p data
mkbam data/a.bam ma 3
mkbam data/b.bam mb 2
printf 'a.bam\nb.bam\n' > data/list.fofn
expected=$( (samtools view data/a.bam; samtools view data/b.bam) | cut -f1)
[ "$("$PROBE" names data/list.fofn)" = "$expected" ]

# An XML SubreadSet naming the same files, relative to its own directory.
cat > data/set.xml <<XML
<?xml version="1.0" encoding="utf-8"?>
<SubreadSet xmlns="http://schemas.quorin.example/QuorinDatasets.xsd">
  <ExternalResources>
    <ExternalResource MetaType="Quorin.SubreadFile.SubreadBamFile" ResourceId="a.bam"/>
    <ExternalResource MetaType="Quorin.SubreadFile.SubreadBamFile" ResourceId="file://$PWD/data/b.bam"/>
  </ExternalResources>
</SubreadSet>
XML
[ "$("$PROBE" names data/set.xml)" = "$expected" ]
[ "$("$PROBE" resources data/set.xml)" = "data/a.bam"$'\n'"$PWD/data/b.bam" ]
(cd data && [ "$("$PROBE" resources set.xml)" = "./a.bam"$'\n'"$PWD/b.bam" ])
# Names listed in a file of file names are resolved against its directory and
# then against the working directory.
[ "$("$PROBE" resources data/list.fofn)" = "$PWD/data/a.bam"$'\n'"$PWD/data/b.bam" ]
[ "$("$PROBE" resources data/a.bam)" = "$PWD/data/a.bam" ]

# XML written by the probe is well-formed, from a file of file names and from
# a namespaced dataset with filters whose values need escaping.
"$PROBE" xml-roundtrip data/list.fofn fofn.xml
[ -z "$(xmllint --noout fofn.xml 2>&1)" ]
cat > ns.xml <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<qrds:SubreadSet xmlns:qrds="http://schemas.quorin.example/QuorinDatasets.xsd" xmlns:qrbase="http://schemas.quorin.example/QuorinBaseDataModel.xsd" Name="a &lt; b &amp; &quot;c&quot;">
  <qrbase:ExternalResources>
    <qrbase:ExternalResource MetaType="Quorin.SubreadFile.SubreadBamFile" ResourceId="data/a.bam"/>
  </qrbase:ExternalResources>
  <qrds:Filters>
    <qrds:Filter>
      <qrbase:Properties>
        <qrbase:Property Name="qname" Operator="&lt;" Value="x&amp;y&quot;z"/>
      </qrbase:Properties>
    </qrds:Filter>
  </qrds:Filters>
  <Note>1 &lt; 2 &amp; 3</Note>
</qrds:SubreadSet>
XML
"$PROBE" xml-roundtrip ns.xml r1.xml
"$PROBE" xml-roundtrip r1.xml r2.xml
"$PROBE" xml-roundtrip r2.xml r3.xml
[ -z "$(xmllint --noout r1.xml r2.xml 2>&1)" ]
# The first write adds the root's missing declarations; from then on the
# output is stable.
cmp r2.xml r3.xml
attr() { xmllint --xpath "string(//*[local-name()='$2']/@$3)" "$1"; }
for f in ns.xml r1.xml r2.xml; do
  [ "$(attr "$f" SubreadSet Name)" = 'a < b & "c"' ]
  [ "$(attr "$f" Property Value)" = 'x&y"z' ]
  [ "$(attr "$f" Property Operator)" = '<' ]
  [ "$(xmllint --xpath "string(//*[local-name()='Note'])" "$f")" = '1 < 2 & 3' ]
done
[ "$("$PROBE" names r2.xml)" = "$(samtools view data/a.bam | cut -f1)" ]

# Datasets that name the schemas with prefixes of their own stay well-formed
# when a file of file names merges them.
sed -e 's/qrds:/ds:/g; s/xmlns:qrds=/xmlns:ds=/; s/qrbase:/base:/g; s/xmlns:qrbase=/xmlns:base=/' ns.xml > own.xml
printf 'ns.xml\nown.xml\n' > merged.fofn
"$PROBE" xml-roundtrip merged.fofn merged.xml
[ -z "$(xmllint --noout merged.xml 2>&1)" ]

# Datasets of different types do not merge.
mkbam sorted.bam ms 1
samtools sort -o data/sorted.bam sorted.bam
printf 'a.bam\nsorted.bam\n' > data/mixed.fofn
if "$PROBE" names data/mixed.fofn 2>err; then exit 1; fi
grep -qx 'cannot merge different dataset types' err

# A file of file names that lists itself is an error, not a hang.
printf 'a.bam\nloop.fofn\n' > data/loop.fofn
if timeout 20 "$PROBE" names data/loop.fofn 2>err; then exit 1; fi
grep -q 'circular file of file names: ' err

# FASTA with CRLF line ends: names keep their carriage return, bases lose
# every white space character.
printf '>one desc\r\nAC GT\r\nac\tgt\r\n>two\r\n\r\nTT\r\n' > crlf.fasta
[ "$("$PROBE" fasta crlf.fasta)" = "one desc"$'\r'"${T}ACGTacgt"$'\n'"two"$'\r'"${T}TT" ]
