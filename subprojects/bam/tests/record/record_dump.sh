# tarsel-probe dump reads records that samtools wrote from hand-written SAM
# and prints the values the record accessors derive from tags and names.

rg=$(printf 'm1//SUBREAD' | md5sum | cut -c1-8)
T=$'\t'
{
  printf '@HD\tVN:1.6\tSO:unknown\tqr:3.0.5\n'
  printf '@SQ\tSN:ref1\tLN:5000\n'
  printf '@RG\tID:%s\tPL:QUORIN\tDS:READTYPE=SUBREAD;Ipd:CodecV1=ip;PulseWidth:CodecV1=pw\tPU:m1\tPM:TALVEN\n' "$rg"
  # unmapped subread with every field the dump shows
  printf 'm1/5/0_6\t4\t*\t0\t255\t*\t*\t0\t0\tACGTAC\t*\tRG:Z:%s\tzm:i:5\tqs:i:0\tqe:i:6\trq:f:0.9\tsn:B:f,4.5,5.5,6.5,7.5\tcx:i:3\tbc:B:S,1,2\tbq:i:40\tip:B:C,0,63,64,127,128,255\tpw:B:S,1,2,300,4,5,6\n' "$rg"
  # no zm, qs, qe: hole number and query range come from the name
  printf 'm1/7/0_20\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGTACGTACGTACGT\t*\tRG:Z:%s\n' "$rg"
  # mapped forward, soft clips at both ends
  printf 'm1/9/1000_1010\t0\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t*\tRG:Z:%s\tzm:i:9\tqs:i:1000\tqe:i:1010\n' "$rg"
  # mapped reverse, a hard clip outside the soft clip
  printf 'm1/11/1000_1010\t16\tref1\t201\t60\t3H1S7=2S\t*\t0\t0\tAACCGGTTAA\t*\tRG:Z:%s\tzm:i:11\tqs:i:1000\tqe:i:1010\n' "$rg"
  # mapped, soft clip inside a hard clip boundary: no aligned positions
  printf 'm1/13/0_10\t0\tref1\t301\t60\t2S1H8=\t*\t0\t0\tAACCGGTTAA\t*\tRG:Z:%s\n' "$rg"
} > in.sam
samtools view -b -o in.bam in.sam

"$PROBE" dump in.bam > out.txt
cat > expected.txt <<EOT
m1/5/0_6${T}SUBREAD${T}m1${T}5${T}0${T}6${T}0.9${T}4.5,5.5,6.5,7.5${T}3${T}1,2${T}40${T}0,63,64,190,192,952${T}1,2,300,4,5,6${T}-${T}-
m1/7/0_20${T}SUBREAD${T}m1${T}7${T}0${T}20${T}-${T}-${T}-${T}-${T}-${T}-${T}-${T}-${T}-
m1/9/1000_1010${T}SUBREAD${T}m1${T}9${T}1000${T}1010${T}-${T}-${T}-${T}-${T}-${T}-${T}-${T}1002${T}1008
m1/11/1000_1010${T}SUBREAD${T}m1${T}11${T}1000${T}1010${T}-${T}-${T}-${T}-${T}-${T}-${T}-${T}1002${T}1009
m1/13/0_10${T}SUBREAD${T}m1${T}13${T}0${T}10${T}-${T}-${T}-${T}-${T}-${T}-${T}-${T}-1${T}-1
EOT
diff expected.txt out.txt

# A record whose read group is not in the header still dumps; its movie is
# unknown and its type comes from the name.
{
  printf '@HD\tVN:1.6\tSO:unknown\n'
  printf 'm2/3/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:deadbeef\n'
} > norg.sam
samtools view -b -o norg.bam norg.sam
"$PROBE" dump norg.bam > norg.txt
[ "$(cut -f1-6 norg.txt)" = "m2/3/ccs${T}CCS${T}-${T}3${T}-${T}-" ]
