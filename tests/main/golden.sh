# The results of tarsel on the example input, every result file byte for
# byte, against the checksums committed in golden/example.sha256. Both trees
# of make test run it (the release build by g++, the sanitizer build by
# clang), so it shows that the two compilers give the same results, and it
# fails on any later change to them. Once the results are meant to change,
# write the checksums anew from the release build:
#   TARSEL_GOLDEN_UPDATE=1 ctest --test-dir build -R 'app_tests\.golden$'
export LC_ALL=C  # the order of the files in the checksum list
examples="$TEST_SRC/../../examples"
golden="$TEST_SRC/golden/example.sha256"
samtools view --no-PG -b -o two_alleles.bam "$examples/two_alleles.sam"

# run THREADS: runs tarsel as make demo does, with THREADS workers, into
# runTHREADS/ (its log and its output go beside it), and writes the checksum
# of every file it wrote to runTHREADS.sha256.
run() {
  rm -rf "run$1" && mkdir "run$1"
  if ! (cd "run$1" && "$BIN_DIR/tarsel" --minLength 100 --numThreads "$1" --logFile ../"run$1.log" \
          ../two_alleles.bam > ../"run$1.out" 2>&1); then
    cat "run$1.out"
    echo "tarsel --numThreads $1 failed"
    exit 1
  fi
  (cd "run$1" && sha256sum -- *) > "run$1.sha256"
}

if [ "${TARSEL_GOLDEN_UPDATE:-0}" = 1 ]; then
  run 1
  cp run1.sha256 "$golden"
  echo "wrote $golden"
  exit 0
fi

# One worker and several give the same results.
for threads in 1 3; do
  run "$threads"
  if ! diff "$golden" "run$threads.sha256"; then
    echo "tarsel --numThreads $threads: results differ from $golden (lines < expected, > found)"
    exit 1
  fi
done
