# Both programs: positional arguments, version, log options, base features,
# output names, and a whole run on the example input of two alleles.
examples="$TEST_SRC/../../examples"
tarsel="$BIN_DIR/tarsel"
tarselgc="$BIN_DIR/tarselgc"
# A model file of its own, forced for every read, keeps the run independent of
# the compiled-in models.
model=(--modelPath "$TEST_SRC/../../subprojects/mirelle/tests/data/marginal.json" --modelSpec TEST-MARGINAL)
# Few workers: the test shares the machine with the other tests.
model+=(--numThreads 2)

# status CMD... : runs CMD, keeping standard error in err, and prints its status.
status() { set +e; "$@" >out 2>err; echo $?; set -e; }

# Positional arguments: status 1 and a FATAL line, before the input is opened.
[ "$(status "$tarsel")" = 1 ];                 grep -q "FATAL.*Missing INPUT" err
[ "$(status "$tarsel" a.bam b.bam)" = 1 ];     grep -q "Too many arguments for INPUT" err
[ "$(status "$tarselgc")" = 1 ];               grep -q "Missing GUIDE and INPUT files" err
[ "$(status "$tarselgc" g.fa)" = 1 ];          grep -q "Missing INPUT file" err
[ "$(status "$tarselgc" g.fa a.bam b.bam)" = 1 ]; grep -q "Too many arguments for GUIDE and  INPUT" err

# Version: application name, the shared version text.
"$tarsel" --version >v1
"$tarselgc" --version >v2
grep -Eq '^tarsel qrtarsel 2\.4\.2 \(commit [0-9a-f]{7}\) \| mirelle 3\.0\.0 \(commit [0-9a-f]{7}\)$' v1
[ "$(cut -d' ' -f2- v1)" = "$(cut -d' ' -f2- v2)" ]
grep -q '^tarselgc ' v2

# The guided program has no clusterGuide option.
[ "$(status "$tarselgc" --clusterGuide x.fa g.fa a.bam)" != 0 ]

samtools view -b -o two.bam "$examples/two_alleles.sam"

# verbose with a level other than INFO: status 255 before any analysis.
[ "$(status "$tarsel" --logLevel WARN --verbose two.bam)" = 255 ]
grep -q "Conflicting options: --logLevel and --verbose cannot both be set" err
[ ! -e amplicon_analysis_summary.csv ]

# Missing base features: a pulse-feature chemistry without PulseWidth.
sed 's/BINDINGKIT=201100001;SEQUENCINGKIT=202100001;BASECALLERVERSION=2.1.0/Ipd:CodecV1=ip;BINDINGKIT=201-100-003;SEQUENCINGKIT=202-100-004;BASECALLERVERSION=3.1.0/' \
    "$examples/two_alleles.sam" | samtools view -b -o nopw.bam -
[ "$(status "$tarsel" nopw.bam)" = 255 ]
grep -q "FATAL.*Missing base features: IPD or PulseWidth" err

# A model directory without models: status 255 and nothing written.
mkdir models
[ "$(status "$tarsel" --modelPath models two.bam)" = 255 ]
grep -q "FATAL.*Failed to load models from: models" err
[ ! -e amplicon_analysis_summary.csv ]

# A result file name of the wrong kind ends the run through the fatal handler.
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --resultFile out.txt two.bam)" != 0 ]
grep -q 'caught exception: "invalid output file type "txt"' err

# A whole run: two alleles give two good consensus sequences equal to them.
mkdir run && cd run
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --logFile run.log --verbose ../two.bam)" = 0 ]
[ "$(grep -c '^@Barcode0_Cluster' amplicon_analysis.fastq)" = 2 ]
[ "$(wc -l < amplicon_analysis_summary.csv)" = 3 ]
head -1 amplicon_analysis_summary.csv | grep -q '^BarcodeName,FastaName,'
sed -n '2~4p' amplicon_analysis.fastq | sort > found
sort "$examples/two_alleles.sam.alleles" > expected
$PYTHON - found expected <<'PY'
import sys
comp = {"A": "T", "C": "G", "G": "C", "T": "A"}
rc = lambda s: "".join(comp[c] for c in reversed(s))
found = [l.strip() for l in open(sys.argv[1])]
expected = [l.strip() for l in open(sys.argv[2])]
for f in found:
    assert f in expected or rc(f) in expected, f
assert len(set(found)) == 2
PY
[ "$(tail -1 amplicon_analysis_input.csv | cut -d, -f1-2)" = "All,40" ]
[ "$(sed -n 2p amplicon_analysis_per_locus.csv)" = "0,All,40,120" ]
[ -s amplicon_analysis_subreads.csv ]
[ ! -s amplicon_analysis_chimeras_noise.fastq ]
grep -q "using consensus models for: (TEST-MARGINAL)" run.log
grep -q 'Tarsel called with the following options "' run.log
cd ..

# Guided: the guide file sorts the reads into its one group; the summary
# gains the ReferenceGroup column.
mkdir guided && cd guided
printf '>allele locusA\n%s\n' "$(head -1 "$examples/two_alleles.sam.alleles")" > guide.fasta
[ "$(status "$tarselgc" "${model[@]}" --minLength 100 --minGuideSpan 100 guide.fasta ../two.bam)" = 0 ]
head -1 amplicon_analysis_summary.csv | grep -q '^BarcodeName,ReferenceGroup,FastaName,'
[ "$(grep -c '^@' amplicon_analysis.fastq)" = 2 ]
cut -d, -f2 amplicon_analysis_summary.csv | tail -n +2 | sort -u | grep -qx locusA
[ "$(sed -n 2p amplicon_analysis_per_locus.csv)" = "0,locusA,40,120" ]
cd ..

# Without coarse clustering one cluster holds both alleles, and phasing splits it.
mkdir phased && cd phased
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --noClustering ../two.bam)" = 0 ]
[ "$(cut -d, -f3,4 amplicon_analysis_summary.csv | tail -n +2 | sort | tr '\n' ' ')" = "0,1 0,2 " ]
sed -n '2~4p' amplicon_analysis.fastq | sort > found
sort "$examples/two_alleles.sam.alleles" | cmp - found
cd ..

# do_cluster phases one coarse cluster, which keeps its number; a sub-set
# below min_split_reads is skipped with a line naming both counts.
mkdir one && cd one
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --doCluster 1 ../two.bam)" = 0 ]
[ "$(cut -d, -f3 amplicon_analysis_summary.csv | tail -n +2)" = 1 ]
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --minSplitReads 121 ../two.bam)" = 0 ]
grep -q "INFO.*DoAmpliconAnalysis.*too few subreads for subset 'All' (120 < 121), skipping..." err
[ "$(wc -l < amplicon_analysis_summary.csv)" = 1 ]
[ "$(sed -n 2p amplicon_analysis_input.csv)" = "0,0,nan,0,nan,0,nan" ]
# A log file in a missing directory: the run still completes.
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --logFile no/such/dir.log ../two.bam)" = 0 ]
# Clustering off over a sub-set without reads (none reaches the default
# minimum length) leaves one empty cluster, which has no draft to align to:
# with no minimum for phasing the run still completes, and writes no sequence.
[ "$(status "$tarsel" "${model[@]}" --noClustering --minSplitReads 0 ../two.bam)" = 0 ]
[ ! -s amplicon_analysis.fastq ]
[ "$(wc -l < amplicon_analysis_summary.csv)" = 1 ]
cd ..

# Tool contracts: task options and their ids.
"$tarselgc" --emit-tool-contract > gc.json
"$tarsel" --emit-tool-contract > plain.json
$PYTHON - <<'PY'
import json
gc = json.load(open("gc.json"))["tool_contract"]
plain = json.load(open("plain.json"))["tool_contract"]
assert len(gc["schema_options"]) == 38 and len(plain["schema_options"]) == 36
assert "qrtarsel_gc.task_options.min_length" in [o["id"] for o in gc["schema_options"]]
assert "qrtarsel.task_options.min_length" in [o["id"] for o in plain["schema_options"]]
assert [i["id"] for i in gc["input_types"]] == ["reference_set", "subread_set"]
assert [o["id"] for o in plain["output_types"]] == ["result_fastq", "junk_fastq", "summary_csv", "input_csv"]
assert gc["nproc"] == 8 and gc["is_distributed"] is True
PY

# A resolved tool contract: GUIDE and INPUT from its input files, the
# outputs from its output files.
mkdir rtc && cd rtc
cp ../guided/guide.fasta .
cat > rtc.json <<JSON
{"resolved_tool_contract": {
  "options": {"qrtarsel_gc.task_options.model_path": "${model[1]}",
              "qrtarsel_gc.task_options.model_spec": "TEST-MARGINAL",
              "qrtarsel_gc.task_options.min_length": 100,
              "qrtarsel_gc.task_options.min_guide_span": 100},
  "nproc": 2, "log_level": "INFO",
  "input_files": ["guide.fasta", "../two.bam"],
  "output_files": ["good.fastq", "junk.fastq", "summary.csv", "input.csv", "locus.csv"]}}
JSON
[ "$(status "$tarselgc" --resolved-tool-contract rtc.json)" = 0 ]
[ "$(grep -c '^@' good.fastq)" = 2 ]
[ -e junk.fastq ]
[ -e summary.csv ]
[ -e input.csv ]
[ "$(sed -n 2p locus.csv)" = "0,locusA,40,120" ]
[ ! -e amplicon_analysis.fastq ]
cd ..

# Barcoded: the molecules of each allele carry their own barcode pair; every
# pair is one sample, named from the barcode file.
mkdir barcoded && cd barcoded
awk -F'\t' 'BEGIN { OFS = "\t" }
    /^@/ { print; next }
    { split($1, p, "/"); b = (p[2] <= 20) ? 0 : 1; print $0, "bc:B:S," b "," b, "bq:i:40" }' \
    "$examples/two_alleles.sam" | samtools view -b -o bc.bam -
printf '>lbc1\nACGTACGT\n>lbc2\nTTGATTGA\n' > bc.fasta
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --barcodes bc.fasta bc.bam)" = 0 ]
[ "$(cut -d, -f1,2 amplicon_analysis_summary.csv | tail -n +2 | tr '\n' ' ')" = \
  "lbc1--lbc1,Barcodelbc1--lbc1_Cluster0_Phase0_NumReads60 lbc2--lbc2,Barcodelbc2--lbc2_Cluster0_Phase0_NumReads60 " ]
[ "$(cut -d, -f1,2 amplicon_analysis_input.csv | tr '\n' ' ')" = \
  "Barcode,Good lbc1--lbc1,20 lbc2--lbc2,20 All,40 " ]
[ -s amplicon_analysis_subreads.lbc1--lbc1.csv ]
[ -s amplicon_analysis_subreads.lbc2--lbc2.csv ]
# The second sample is read and clustered while the first is phased; its log
# lines still follow all of the first sample's.
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --barcodes bc.fasta --logFile run.log bc.bam)" = 0 ]
[ "$(grep -o "barcode '[^']*'" run.log | uniq -c | awk '{ print $3 }' | tr '\n' ' ')" = \
  "'lbc1--lbc1' 'lbc2--lbc2' " ]
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --doBc 1--1 bc.bam)" = 0 ]
[ "$(cut -d, -f1 amplicon_analysis_summary.csv | tail -n +2)" = "1--1" ]
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --doBc 5--5 bc.bam)" = 0 ]
grep -q "WARN.*Found no barcode-pairs to process" err
[ "$(cat amplicon_analysis_input.csv | tr '\n' ' ')" = \
  "Barcode,Good,Good(%),Chimera,Chimera(%),Noise,Noise(%) All,0,nan,0,nan,0,nan " ]
[ "$(status "$tarsel" "${model[@]}" --minLength 100 --ignoreBc bc.bam)" = 0 ]
[ "$(cut -d, -f1 amplicon_analysis_summary.csv | tail -n +2 | sort -u)" = 0 ]
[ "$(grep -c '^@' amplicon_analysis.fastq)" = 2 ]
cd ..

# Two guide groups: one sub-set each; cluster numbers go on across sub-sets,
# and the per-locus report gains a sum row.
mkdir loci && cd loci
printf '>a locusA\n%s\n>b locusB\n%s\n' $(cat "$examples/two_alleles.sam.alleles") > guide.fasta
[ "$(status "$tarselgc" "${model[@]}" --minLength 100 --minGuideSpan 100 guide.fasta ../two.bam)" = 0 ]
[ "$(cut -d, -f2,4 amplicon_analysis_summary.csv | tail -n +2 | tr '\n' ' ')" = "locusA,0 locusB,1 " ]
[ "$(tail -n +2 amplicon_analysis_per_locus.csv | tr '\n' ' ')" = "0,locusA,20,60 0,locusB,20,60 0,All,40,120 " ]
