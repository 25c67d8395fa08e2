# Broken and hostile inputs: both programs end with a clear message and a
# failing status, never by a crash or a hang, and leave the inputs unchanged.
examples="$TEST_SRC/../../examples"
tarsel="$BIN_DIR/tarsel"
tarselgc="$BIN_DIR/tarselgc"
model=(--modelPath "$TEST_SRC/../../subprojects/mirelle/tests/data/marginal.json" --modelSpec TEST-MARGINAL)
# Few reads are enough to reach clustering and phasing.
run=("${model[@]}" --numThreads 1 --minLength 100 --minClusterSize 2 --minSplitReads 2)

failed=0
# check NAME KIND TEXT CMD... runs CMD for at most 60 s. KIND:
#   early  stopped with an exit status (1, or 255 where the run gives up),
#          TEXT on stderr;
#   fatal  ended through the run's terminate handler: TEXT in its FATAL
#          'caught exception' line, then the SIGABRT it raises (status 134);
#   ok     a completed run (status 0), TEXT (when not empty) on stderr;
#   any    any of these.
# Whatever the kind, no other signal, no hang and no empty error output, and
# every file listed in `inputs` comes out byte for byte as it went in.
# (Exit status 255 is std::exit(-1), not a signal.) With BIN_DIR naming a
# sanitizer build, a sanitizer report fails the case too.
inputs=()
sums() { [ ${#inputs[@]} = 0 ] || md5sum "${inputs[@]}" 2>&1 || true; }
# forget FILE: FILE is no input of the cases that follow.
forget() {
  local keep=() f
  for f in "${inputs[@]}"; do [ "$f" = "$1" ] || keep+=("$f"); done
  inputs=("${keep[@]}")
}
check() {
  local name=$1 kind=$2 text=$3 status before
  shift 3
  before=$(sums)
  # (the group's own stderr takes the shell's note of the abort)
  set +e; { timeout -s KILL 60 "$@" >out 2>err; status=$?; } 2>/dev/null; set -e
  local why=""
  if [ "$(sums)" != "$before" ]; then why="changed an input"
  elif [ "$status" = 137 ]; then why="hung"
  elif grep -q 'Sanitizer\|runtime error:' err; then why="sanitizer report"
  elif [ "$status" -gt 128 ] && [ "$status" -lt 192 ] && [ "$status" != 134 ]; then
    why="died by signal $((status - 128))"
  elif grep -q 'caught SIG[^A]' err; then why="caught a signal"
  elif [ "$status" = 134 ] && ! grep -q 'FATAL.*caught exception: "' err; then why="aborted without a message"
  elif [ "$status" != 0 ] && [ ! -s err ]; then why="failed silently"
  else
    case "$kind:$status" in
      early:0 | early:134) why="status $status, expected an early error" ;;
      ok:0) grep -Fq -- "$text" err || why="no message: $text" ;;
      ok:*) why="status $status, expected a completed run" ;;
      fatal:134) grep 'FATAL.*caught exception: "' err | grep -Fq -- "$text" ||
                 why="no FATAL line with: $text" ;;
      fatal:*) why="status $status, expected the terminate handler" ;;
      early:*) grep -Fq -- "$text" err || why="no message: $text" ;;
    esac
  fi
  if [ -n "$why" ]; then
    echo "FAIL $name: $why (status $status)"; tail -3 err; failed=1
  fi
}

# noise N: N fixed pseudo-random bytes. Fixed, because random bytes now and
# then start with '>' and make a valid guide file.
noise() { $PYTHON -c "import random, sys; r = random.Random(1); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range($1)))"; }

# A small BAM: the header and six subreads.
awk '/^@/ || n++ < 6' "$examples/two_alleles.sam" | samtools view -b -o small.bam -
bgzip -dc small.bam > small.raw
cp small.bam small.bam.orig
inputs+=(small.bam)
check good any "" "$tarsel" "${run[@]}" small.bam
[ -s amplicon_analysis.fastq ]

# BAM files: cut, empty, text, missing, a directory, no EOF block.
head -c 700 small.bam > cut.bam
: > empty.bam
samtools view -h small.bam > sam.bam
mkdir dir.bam
head -c 1500 small.raw | bgzip -c > records-cut.bam
check cut early "cut.bam : is missing EOF block" "$tarsel" "${run[@]}" cut.bam
check empty early "expected BAM, unknown format" "$tarsel" "${run[@]}" empty.bam
check sam early "expected BAM, unknown format" "$tarsel" "${run[@]}" sam.bam
check missing early "could not open BAM file: missing.bam" "$tarsel" "${run[@]}" missing.bam
check directory early "could not open BAM file: dir.bam" "$tarsel" "${run[@]}" dir.bam
check records-cut fatal "corrupted BAM file: could not read BAM record's' variable-length data" \
  "$tarsel" "${run[@]}" records-cut.bam

# Flipped bytes all over the records: any outcome but a crash.
size=$(stat -c %s small.raw)
for offset in $(seq 211 443 "$size"); do
  for value in '\x00' '\xff'; do
    { head -c "$offset" small.raw; printf "$value"; tail -c +"$((offset + 2))" small.raw; } |
      bgzip -c > flip.bam
    check "flip-$offset-$value" any "" "$tarsel" "${run[@]}" flip.bam
  done
done

# Datasets: malformed XML, a missing resource, file-of-file-names loops.
resource() { printf '<ExternalResource MetaType="Quorin.SubreadFile.SubreadBamFile" ResourceId="%s"/>' "$1"; }
dataset() {
  printf '<?xml version="1.0" encoding="utf-8"?>\n<SubreadSet xmlns="http://schemas.quorin.example/QuorinDatasets.xsd"><ExternalResources>%s</ExternalResources>%s</SubreadSet>\n' "$1" "$2"
}
printf '<SubreadSet><ExternalRes' > malformed.xml
dataset "$(resource gone.bam)" "" > gone.xml
dataset "$(resource small.bam)" \
  '<Filters><Filter><Properties><Property Name="rq" Operator="&gt;=" Value="high"/></Properties></Filter></Filters>' \
  > filter.xml
printf 'self.fofn\n' > self.fofn
printf 'small.bam\nb.fofn\n' > a.fofn
printf 'a.fofn\n' > b.fofn
printf 'small.bam\ngone.bam\n' > gone.fofn
check malformed-xml early "could not read XML file, error code:" "$tarsel" "${run[@]}" malformed.xml
check missing-resource fatal "could not open BAM file: ./gone.bam" "$tarsel" "${run[@]}" gone.xml
check fofn-self early "circular file of file names: ./self.fofn" "$tarsel" "${run[@]}" self.fofn
check fofn-loop early "circular file of file names: ./a.fofn" "$tarsel" "${run[@]}" a.fofn
# A chain of files of file names, each naming the next: no cycle, but deep.
for i in $(seq 0 149); do echo "chain$((i + 1)).fofn" > "chain$i.fofn"; done
echo small.bam > chain150.fofn
check fofn-chain early "files of file names nested deeper than 100 levels: ./chain100.fofn" \
  "$tarsel" "${run[@]}" chain0.fofn
mkdir dir.fofn
check fofn-directory early "could not open FOFN for reading: dir.fofn" "$tarsel" "${run[@]}" dir.fofn
check fofn-missing early "could not open BAM file: ./gone.bam" "$tarsel" "${run[@]}" gone.fofn

# Read indexes: a bad filter value is only read through one; an index cut
# short, of random bytes, or of another BAM file.
"$PROBE" index small.bam
cp small.bam.qri good.qri
check filter fatal "error: could not create filter from XML Property element:" \
  "$tarsel" "${run[@]}" filter.xml
bgzip -dc good.qri | head -c 100 | bgzip -c > small.bam.qri
check qri-cut fatal "QRI index error: $PWD/small.bam.qri ends inside" "$tarsel" "${run[@]}" small.bam
noise 300 > small.bam.qri
check qri-random fatal "expected QRI file, found unknown format instead" "$tarsel" "${run[@]}" small.bam
samtools view -b -o two.bam "$examples/two_alleles.sam"
cp good.qri two.bam.qri
check qri-other fatal "read index does not match BAM file: " "$tarsel" "${run[@]}" two.bam
rm small.bam.qri

# Guide FASTA files of the guided program.
printf 'ACGTACGTACGTACGT\n' > noheader.fasta
printf '>\nACGTACGTACGTACGT\n' > noname.fasta
noise 2000 > binary.fasta
printf '>g locus\nACG\n' > short.fasta
check guide-noheader early "Invalid reference record - all records must have an Id or Description!" \
  "$tarselgc" "${run[@]}" noheader.fasta small.bam
check guide-noname early "Invalid reference record - all records must have an Id or Description!" \
  "$tarselgc" "${run[@]}" noname.fasta small.bam
check guide-binary early "Invalid reference" "$tarselgc" "${run[@]}" binary.fasta small.bam
check guide-short early "sequence size (3) must be >= q (10)" "$tarselgc" "${run[@]}" short.fasta small.bam
check guide-missing early "Invalid reference - file does not exist (gone.fasta)" \
  "$tarselgc" "${run[@]}" gone.fasta small.bam

# Resolved tool contracts: malformed JSON, values of the wrong type.
printf '{"resolved_tool_contract": {' > cut.json
printf '{"resolved_tool_contract": {"options": {}, "nproc": "two", "log_level": "INFO", "input_files": ["small.bam"]}}' \
  > nproc.json
printf '{"resolved_tool_contract": {"options": {}, "nproc": 1, "log_level": "INFO", "input_files": "small.bam"}}' \
  > files.json
$PYTHON -c 'print("{\"resolved_tool_contract\": " + "[" * 1000000 + "]" * 1000000 + "}")' > deep.json
check rtc-deep early "resolved tool contract nested deeper than 100 levels" \
  "$tarsel" --resolved-tool-contract deep.json
check rtc-cut early "parse error" "$tarsel" --resolved-tool-contract cut.json
check rtc-nproc early "type must be number, but is string" "$tarsel" --resolved-tool-contract nproc.json
check rtc-files early "cannot use" "$tarsel" --resolved-tool-contract files.json

# Models and numeric options.
head -c 100 "${model[1]}" > cut-model.json
check model-cut early "Failed to load models from: cut-model.json" \
  "$tarsel" --modelPath cut-model.json --minLength 100 small.bam
check model-missing early "Failed to load models from: no-models" \
  "$tarsel" --modelPath no-models --minLength 100 small.bam
check barcodes-directory fatal "FastaReader - could not open dir.fofn for reading" \
  "$tarsel" "${run[@]}" --barcodes dir.fofn small.bam
# A broken record of the second sample, which is read while the first is
# phased: the error comes once the first sample is written, as it would in
# turn.
awk -F'\t' 'BEGIN { OFS = "\t" } /^@/ { print; next }
    { split($1, p, "/"); b = (p[2] <= 20) ? 0 : 1
      if (p[2] == 30) for (i = 12; i <= NF; i++) if ($i ~ /^sn:/) $i = "sn:B:f,8,9,10"
      print $0, "bc:B:S," b "," b, "bq:i:40" }' "$examples/two_alleles.sam" |
  samtools view -b -o later.bam -
check later-sample fatal "of record 'm54/30/0_398' holds 3 values, 4 expected" \
  "$tarsel" "${model[@]}" --numThreads 2 --minLength 100 later.bam
[ "$(cut -d, -f1 amplicon_analysis_summary.csv | tail -n +2)" = 0--0 ] || { echo "FAIL later-sample: no first sample"; failed=1; }
check number early 'invalid number for option min_length: "12abc"' "$tarsel" --minLength 12abc small.bam
check level early "invalid log level" "$tarsel" --logLevel LOUD small.bam

# Outputs: never over an input, and one that cannot be created is an error.
check log-over-input early 'output file "./small.bam" would overwrite input file "small.bam"' \
  "$tarsel" "${run[@]}" --logFile ./small.bam small.bam
printf '>g locus\n%s\n' "$(head -1 "$examples/two_alleles.sam.alleles")" > guide.fasta
cp guide.fasta guide.fasta.orig
inputs+=(guide.fasta)
check result-over-guide early 'output file "guide.fasta" would overwrite input file "guide.fasta"' \
  "$tarselgc" "${run[@]}" --resultFile guide.fasta guide.fasta small.bam
check report-unwritable fatal "could not open output file for writing: small.bam/summary.csv" \
  "$tarsel" "${run[@]}" --reportFile small.bam/summary.csv small.bam
check result-nodir fatal 'invalid output directory "nodir" does not exist' \
  "$tarsel" "${run[@]}" --resultFile nodir/out.fastq small.bam

# Outputs found to be inputs only once the run knows its samples or its
# model files, and two outputs that are one file: refused before a byte is
# written over them.
samtools view small.bam | cut -f1 > ids
cp ids amplicon_analysis_subreads.csv
inputs+=(amplicon_analysis_subreads.csv)
check report-over-whitelist early \
  'output file "amplicon_analysis_subreads.csv" would overwrite input file "amplicon_analysis_subreads.csv"' \
  "$tarsel" "${run[@]}" --whitelist amplicon_analysis_subreads.csv small.bam
forget amplicon_analysis_subreads.csv
samtools view -h small.bam | awk 'BEGIN { OFS = "\t" } /^@/ { print; next } { print $0, "bc:B:S,0,0", "bq:i:40" }' |
  samtools view -b -o bc.bam -
printf '>BC01\nACGTACGT\n>BC02\nTTGATTGA\n' > bc.fasta
cp ids amplicon_analysis_subreads.BC01--BC01.csv
inputs+=(bc.bam bc.fasta amplicon_analysis_subreads.BC01--BC01.csv)
check report-over-whitelist-barcoded early \
  'output file "amplicon_analysis_subreads.BC01--BC01.csv" would overwrite input file "amplicon_analysis_subreads.BC01--BC01.csv"' \
  "$tarsel" "${run[@]}" --barcodes bc.fasta --whitelist amplicon_analysis_subreads.BC01--BC01.csv bc.bam
mkdir models
cp "${model[1]}" models/
inputs+=(models/marginal.json)
check log-over-model early 'output file "models/marginal.json" would overwrite input file "models/marginal.json"' \
  "$tarsel" --modelPath models --modelSpec TEST-MARGINAL --numThreads 1 --minLength 100 \
  --logFile models/marginal.json small.bam
check log-is-result early 'output files "amplicon_analysis.fastq" and "amplicon_analysis.fastq" are the same file' \
  "$tarsel" "${run[@]}" --logFile amplicon_analysis.fastq small.bam
check report-is-log early 'output files "./run.log" and "run.log" are the same file' \
  "$tarsel" "${run[@]}" --logFile ./run.log --reportFile run.log small.bam

# One read holding the BAM base '=', which has no complement: it is left out
# with a warning naming it, and the run completes, in both programs.
samtools view -h small.bam |
  awk 'BEGIN { OFS = "\t" } /^@/ { print; next } n++ == 2 { $10 = substr($10, 1, 99) "=" substr($10, 101) } { print }' |
  samtools view -b -o eq.bam -
eqname=$(samtools view eq.bam | sed -n 3p | cut -f1)
inputs+=(eq.bam)
check eq-read ok "skipping read '$eqname': its sequence holds '=', which is not a base" \
  "$tarsel" "${run[@]}" eq.bam
check eq-read-guided ok "skipping read '$eqname'" \
  "$tarselgc" "${run[@]}" --minGuideSpan 100 guide.fasta eq.bam

# An ignored end count whose double wraps around 2^64.
check ignore-ends ok "" "$tarsel" "${run[@]}" --ignoreEnds -9223372036854775700 small.bam

# A resolved tool contract that asks for no worker at all.
printf '{"resolved_tool_contract": {"options": {}, "nproc": 0, "log_level": "INFO", "input_files": ["small.bam"]}}' \
  > nproc0.json
inputs+=(nproc0.json)
check rtc-nproc-zero early "nproc of the resolved tool contract is 0" \
  "$tarsel" --resolved-tool-contract nproc0.json

# A record count beyond 32 bits in the metadata of an indexed input.
"$PROBE" index small.bam
dataset "$(resource small.bam)" \
  '<DataSetMetadata><TotalLength>2400</TotalLength><NumRecords>99999999999</NumRecords></DataSetMetadata>' \
  > numrecords.xml
inputs+=(numrecords.xml small.bam.qri)
check num-records ok "filtered from 99999999999 total subreads" "$tarsel" "${run[@]}" numrecords.xml
forget small.bam.qri
rm small.bam.qri

# Damaged BGZF blocks, as disks and cut-off copies leave them: the first
# block of records spoiled in the example. Both programs end with the
# reader's error naming the file, whether it comes alone, through a dataset
# or a file of file names, or through its read index; none reports success
# on the records in front of the damage.
cp two.bam undamaged.bam
"$PROBE" index undamaged.bam
for kind in crc deflate cut-then-eof bsize-longer; do
  "$BGZF_DAMAGE" "$kind" 1 two.bam "$kind.bam"
  dataset "$(resource "$kind.bam")" "" > "$kind.xml"
  printf '%s\n' "$kind.bam" > "$kind.fofn"
  inputs+=("$kind.bam")
  for input in "$kind.bam" "$kind.xml" "$kind.fofn"; do
    for program in tarsel tarselgc; do
      guide=()
      [ "$program" = tarsel ] || guide=(guide.fasta)
      check "damaged-$program-$input" fatal "$kind.bam)" "$BIN_DIR/$program" "${run[@]}" "${guide[@]}" "$input"
      grep -q 'FATAL.*caught exception: "corrupted BAM file: probably truncated (' err ||
        { echo "FAIL damaged-$program-$input: not the reader's error"; failed=1; }
    done
  done
  # Through the index, the damage may also show as blocks the index expects
  # beyond the cut file's end.
  cp undamaged.bam.qri "$kind.bam.qri"
  check "damaged-$kind-indexed" fatal "$kind.bam" "$tarsel" "${run[@]}" "$kind.bam"
  check "damaged-$kind-indexed-guided" fatal "$kind.bam" "$tarselgc" "${run[@]}" guide.fasta "$kind.bam"
  rm "$kind.bam.qri"
  forget "$kind.bam"
done

cmp small.bam small.bam.orig
cmp guide.fasta guide.fasta.orig

exit $failed
