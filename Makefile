BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo clean

DEMO_DIR ?= demo-output

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release > $(BUILD_DIR).configure.log 2>&1 || { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR)
	@samtools view -b -o $(DEMO_DIR)/two_alleles.bam examples/two_alleles.sam
	@cd $(DEMO_DIR) && ../$(BUILD_DIR)/bin/tarsel --minLength 100 --logFile tarsel.log two_alleles.bam
	@echo
	@echo "tarsel analysed examples/two_alleles.sam (two 400 bp alleles, 120 subreads)."
	@echo "Results are in $(CURDIR)/$(DEMO_DIR)/:"
	@cd $(DEMO_DIR) && ls -1 amplicon_analysis* tarsel.log | sed 's/^/  /'
	@echo "Consensus sequences: $(CURDIR)/$(DEMO_DIR)/amplicon_analysis.fastq"

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
