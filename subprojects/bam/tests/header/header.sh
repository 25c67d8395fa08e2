# A header written by samtools is read back in the normalised form: @HD with
# VN, SO, qr only; @SQ in file order; @RG and @PG by ID; @CO in file order;
# known fields in their fixed order and custom tags kept.
T=$'\t'
cat > in.sam <<SAM
@HD${T}VN:1.5${T}SO:unsorted${T}qr:3.0.3${T}GO:query
@SQ${T}SN:chr1${T}LN:1000${T}ZZ:custom${T}M5:0123456789abcdef0123456789abcdef
@SQ${T}SN:chr2${T}LN:50
@RG${T}ID:zz01${T}PL:QUORIN${T}XY:kept${T}SM:sample1${T}DS:SEQUENCINGKIT=202-100-003;BINDINGKIT=201-100-003;PulseWidth:Frames=pw;DeletionQV=dq;Ipd:CodecV1=ip;READTYPE=SUBREAD;BASECALLERVERSION=3.1.0.1;FRAMERATEHZ=100.0${T}PU:movie1${T}PM:QM
@RG${T}ID:aa02${T}PL:QUORIN${T}DS:READTYPE=CCS${T}PU:movie2
@PG${T}ID:prog2${T}CL:tool -x in.bam${T}PN:tool${T}ZQ:z${T}VN:1.0
@PG${T}ID:prog1${T}PN:aligner
@CO${T}first comment${T}with a tab
@CO${T}second
r1${T}4${T}*${T}0${T}255${T}*${T}*${T}0${T}0${T}ACGT${T}*${T}RG:Z:zz01
SAM
samtools view --no-PG -b -o in.bam in.sam

cat > expected.txt <<SAM
@HD${T}VN:1.5${T}SO:unsorted${T}qr:3.0.3
@SQ${T}SN:chr1${T}LN:1000${T}M5:0123456789abcdef0123456789abcdef${T}ZZ:custom
@SQ${T}SN:chr2${T}LN:50
@RG${T}ID:aa02${T}PL:QUORIN${T}DS:READTYPE=CCS${T}PU:movie2${T}PM:TALVEN
@RG${T}ID:zz01${T}PL:QUORIN${T}DS:READTYPE=SUBREAD;DeletionQV=dq;Ipd:CodecV1=ip;PulseWidth:Frames=pw;BINDINGKIT=201-100-003;SEQUENCINGKIT=202-100-003;BASECALLERVERSION=3.1.0.1;FRAMERATEHZ=100.0${T}PU:movie1${T}SM:sample1${T}PM:QM${T}XY:kept
@PG${T}ID:prog1${T}PN:aligner
@PG${T}ID:prog2${T}PN:tool${T}VN:1.0${T}CL:tool -x in.bam${T}ZQ:z
@CO${T}first comment${T}with a tab
@CO${T}second
SAM
"$PROBE" header in.bam > out.txt
diff expected.txt out.txt

# The normalised text is itself a valid header that reads back unchanged.
cat out.txt > again.sam
samtools view --no-PG -b -o again.bam again.sam
"$PROBE" header again.bam | diff expected.txt -

# A header without @HD gets the defaults.
printf '@SQ\tSN:c\tLN:9\n' > nohd.sam
samtools view --no-PG -b -o nohd.bam nohd.sam
[ "$("$PROBE" header nohd.bam | head -1)" = "@HD${T}VN:1.6${T}SO:unknown${T}qr:3.0.5" ]

# A BAM whose references are only in the binary part of its header (no text):
# the header still lists them, as samtools does.
"$PYTHON" - <<'PY'
import struct
name = b"chr1\0"
raw = b"BAM\1" + struct.pack("<ii", 0, 1) + struct.pack("<i", len(name)) + name + struct.pack("<i", 100)
open("notext.raw", "wb").write(raw)
PY
bgzip -c notext.raw > notext.bam
samtools view -H notext.bam | grep -qx "@SQ${T}SN:chr1${T}LN:100"
"$PROBE" header notext.bam | grep -qx "@SQ${T}SN:chr1${T}LN:100"
