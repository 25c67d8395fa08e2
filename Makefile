BUILD_DIR ?= build
# The sanitizer build (ASan and UBSan) that make test runs as well, and the
# libFuzzer build of make fuzz: each in its own directory, both with clang 14
# (the release build is g++'s).
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)
CLANG ?= clang-14
CLANGXX ?= clang++-14

.PHONY: all deps configure build test asan fuzz demo clean

# $(call clang-tree,DIR): removes DIR when another compiler configured it (the
# sanitizer build was g++'s once): CMake cannot change a tree's compiler.
clang-tree = cxx=$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(1)/CMakeCache.txt 2>/dev/null); \
	if [ -n "$$cxx" ] && [ "$$(basename "$$cxx")" != "$$(basename "$(CLANGXX)")" ]; then \
	  echo "$(1) was configured with $$cxx: building it anew with $(CLANGXX)"; rm -rf $(1); fi

DEMO_DIR ?= demo-output

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release > $(BUILD_DIR).configure.log 2>&1 || { cat $(BUILD_DIR).configure.log; exit 1; }

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build asan
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	@cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

# Unit tests, both programs, the hostile-input test, the golden test and
# every fuzz corpus input, under AddressSanitizer and UndefinedBehavior-
# Sanitizer, built by clang: so make test also fails on any source clang
# rejects.
asan: deps
	@$(call clang-tree,$(ASAN_DIR))
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARSEL_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=$(CLANG) -DCMAKE_CXX_COMPILER=$(CLANGXX) > $(ASAN_DIR).configure.log 2>&1 || { cat $(ASAN_DIR).configure.log; exit 1; }
	@cmake --build $(ASAN_DIR) -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS on its corpus (clang's libFuzzer).
fuzz: deps
	@$(call clang-tree,$(FUZZ_DIR))
	@cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARSEL_LIBFUZZER=ON \
	  -DCMAKE_C_COMPILER=$(CLANG) -DCMAKE_CXX_COMPILER=$(CLANGXX) > $(FUZZ_DIR).configure.log 2>&1 || { cat $(FUZZ_DIR).configure.log; exit 1; }
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz-targets
	@fuzz/run-fuzz $(FUZZ_DIR)/fuzz $(FUZZ_SECONDS)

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
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log $(ASAN_DIR) $(ASAN_DIR).configure.log \
	  $(FUZZ_DIR) $(FUZZ_DIR).configure.log
