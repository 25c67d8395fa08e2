# Tag codec against htslib/samtools: blocks of every aux type must survive a
# decode/encode round trip byte for byte, and tag-encode must produce the
# bytes htslib's own SAM parser stores.

tab=$'\t'
hd="@HD${tab}VN:1.6"
unmapped="4${tab}*${tab}0${tab}255${tab}*${tab}*${tab}0${tab}0"

# Tags in byte order of their names (a TagMap encodes in that order).
all_types="AA:A:x BH:H:1AE3 Cf:f:3.5 RG:Z:grp1 bc:B:S,3,65535 c1:i:-5 c2:i:200 i1:i:-70000 i2:i:4000000000 ip:B:C,1,2,255 s1:i:-300 s2:i:60000 sn:B:f,1.5,2.5,3.5,4.5 zI:B:I,4000000000 zi:B:i,-70000,1 zs:B:s,-300,300 zz:B:c,-1,1"

{
  echo "$hd"
  echo "r1${tab}${unmapped}${tab}ACGT${tab}IIII${tab}${all_types// /$tab}"
  echo "r2${tab}${unmapped}${tab}AC${tab}*"
  echo "r3${tab}${unmapped}${tab}A${tab}*${tab}xx:Z:${tab}ya:B:C${tab}yb:B:f"
} > sorted.sam
samtools view -b -o sorted.bam sorted.sam
out=$("$PROBE" tags-roundtrip sorted.bam)
[ "$out" = "ok 3" ] || { echo "roundtrip: $out"; exit 1; }

# A block out of name order comes back reordered: reported, status 1.
{
  echo "$hd"
  echo "r1${tab}${unmapped}${tab}AC${tab}*${tab}zm:i:1${tab}RG:Z:x"
} > unsorted.sam
samtools view -b -o unsorted.bam unsorted.sam
set +e
out=$("$PROBE" tags-roundtrip unsorted.bam)
status=$?
set -e
[ "$status" = 1 ] || { echo "unsorted: status $status"; exit 1; }
echo "$out" | grep -q '^differs 1 r1 at byte 0 of 9$' || { echo "unsorted: $out"; exit 1; }

# tag-encode against the aux bytes htslib stores for the same SAM fields.
# samtools picks the smallest integer type, so the integers here are chosen
# to land in the type named.
fields="AA:A:x BH:H:1AE3 Cf:f:3.5 RG:Z:grp1 zm:i:-5 c2:i:200 s1:i:-300 s2:i:60000 i1:i:-70000 i2:i:4000000000 bc:B:S,3,65535 ip:B:C,1,2,255 sn:B:f,1.5,2.5 zz:B:c,-1,1 zs:B:s,-300,300 zi:B:i,-70000,1 zI:B:I,4000000000 em:B:C"
args=()
for f in $fields; do
  name=${f%%:*}
  rest=${f#*:}
  type=${rest%%:*}
  value=${rest#*:}
  case $type in
    i) # the probe needs the exact type; mirror samtools' choice
       if [ "$value" -lt -32768 ] || [ "$value" -gt 65535 ]; then
         if [ "$value" -gt 2147483647 ]; then type=I; else type=i; fi
       elif [ "$value" -lt -128 ]; then type=s
       elif [ "$value" -gt 255 ]; then type=S
       elif [ "$value" -lt 0 ]; then type=c
       else type=C; fi ;;
  esac
  args+=("$name=$type:$value")
done
{
  echo "$hd"
  echo "r1${tab}${unmapped}${tab}A${tab}*${tab}${fields// /$tab}"
} > one.sam
samtools view -b -o one.bam one.sam
expected=$("$PYTHON" - one.bam <<'PY'
import gzip, struct, sys
data = gzip.open(sys.argv[1]).read()
assert data[:4] == b"BAM\1"
l_text = struct.unpack_from("<i", data, 4)[0]
p = 8 + l_text
n_ref = struct.unpack_from("<i", data, p)[0]
p += 4
for _ in range(n_ref):
    l_name = struct.unpack_from("<i", data, p)[0]
    p += 4 + l_name + 4
block_size = struct.unpack_from("<i", data, p)[0]
rec = data[p + 4:p + 4 + block_size]
l_read_name = rec[8]
n_cigar = struct.unpack_from("<H", rec, 12)[0]
l_seq = struct.unpack_from("<i", rec, 16)[0]
aux = 32 + l_read_name + 4 * n_cigar + (l_seq + 1) // 2 + l_seq
print(rec[aux:].hex())
PY
)
got=$("$PROBE" tag-encode "${args[@]}")
[ "$got" = "$expected" ] || { echo "tag-encode: $got"; echo "htslib:     $expected"; exit 1; }

# Values that do not fit their type are refused (status 2).
set +e
"$PROBE" tag-encode zm=C:256 2>err.txt
status=$?
set -e
[ "$status" = 2 ] || { echo "overflow: status $status"; exit 1; }
grep -q 'out of range' err.txt
