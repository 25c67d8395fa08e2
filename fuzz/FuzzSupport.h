#pragma once

// What every fuzz target shares: one scratch directory per process for the
// file-based readers, a quiet logger, and the line between an input the
// library refuses (a thrown error, which is fine) and a fault.
//
// The project headers the targets use are all included here, so that a move
// of a header touches this one file. The chemistry table reader is the BAM
// library's internal entry point; the fuzz build sees the library's sources.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <htslib/hts.h>
#include <htslib/kstring.h>
#include <htslib/sam.h>

#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/file/BamReader.h>
#include <quorin/bam/file/FastaReader.h>
#include <quorin/bam/filter/QriFilter.h>
#include <quorin/bam/filter/QriFilterQuery.h>
#include <quorin/bam/header/BamHeader.h>
#include <quorin/bam/header/ReadGroupRecord.h>
#include <quorin/bam/index/QriIndexData.h>
#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/record/FrameEncoding.h>
#include <quorin/bam/record/TagCodec.h>
#include <quorin/cli/Parser.h>
#include <quorin/cli/RtcReader.h>
#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/Template.h>
#include <quorin/data/Read.h>
#include <quorin/logging/Logger.h>

#include "header/ChemistryTable.h"
#include "phasing/PhasingSettings.h"
#include "readsets/Barcodes.h"
#include "readsets/DataSet.h"
#include "readsets/ReferenceSet.h"
#include "run/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace FuzzSupport {

// A directory of this process under TMPDIR, removed at a normal exit.
inline const std::string& ScratchDir()
{
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarsel-fuzz.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        static const std::string kept = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(kept, ignored);
        });
        return pattern;
    }();
    return dir;
}

// Writes the bytes to ScratchDir()/name and returns the full path. A target
// reuses its names, so the directory stays small.
inline std::string WriteScratchFile(const std::string& name, const void* data, size_t size)
{
    const std::string path = ScratchDir() + "/" + name;
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

inline std::string WriteScratchFile(const std::string& name, const std::string& text)
{
    return WriteScratchFile(name, text.data(), text.size());
}

// Replaces the process logger with one that writes nothing, once: the
// libraries log freely, and a fuzzer should spend its time on the input.
inline void QuietLogging()
{
    static const bool done = [] {
        static std::ostream nowhere{nullptr};
        Quorin::Logging::Logger::Current(
            new Quorin::Logging::Logger{nowhere, Quorin::Logging::LogSeverity::FATAL});
        return true;
    }();
    (void)done;
}

[[noreturn]] inline void Fault(const char* what)
{
    std::fprintf(stderr, "fuzz: FAULT: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

// Runs `work`. A documented error (an exception derived from std::exception)
// ends the input quietly; a failed allocation or a length beyond what a
// container can hold means a size was taken from the input unchecked, and
// anything that is not a std::exception is no documented error: both abort.
template <typename F>
void Refusable(F&& work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        Fault("std::bad_alloc: an allocation sized from the input");
    } catch (const std::length_error& e) {
        std::fprintf(stderr, "fuzz: std::length_error: %s\n", e.what());
        Fault("a container length taken from the input unchecked");
    } catch (const std::exception&) {
    } catch (...) {
        Fault("an exception that is not a std::exception");
    }
}

// Stops with a report when a check on a value the library handed back fails.
inline void Require(bool condition, const char* what)
{
    if (!condition) Fault(what);
}

// A header with read groups of both frame codecs, barcodes and kits.
inline const char* HeaderText()
{
    return "@HD\tVN:1.6\tSO:unknown\tqr:5.0.0\n"
           "@SQ\tSN:ref1\tLN:100000\n"
           "@SQ\tSN:ref2\tLN:1000\n"
           "@RG\tID:a0000001\tPL:QUORIN\tDS:READTYPE=SUBREAD;Ipd:CodecV1=ip;PulseWidth:CodecV1=pw;"
           "BINDINGKIT=201-100-004;SEQUENCINGKIT=202-100-007;BASECALLERVERSION=5.0.0;"
           "FRAMERATEHZ=100.000000;BarcodeFile=b.fasta;BarcodeHash=0;BarcodeCount=4;"
           "BarcodeMode=Symmetric;BarcodeQuality=Score\tPU:m1\n"
           "@RG\tID:a0000002\tPL:QUORIN\tDS:READTYPE=SUBREAD;Ipd:Frames=ip;PulseWidth:Frames=pw\tPU:m2\n"
           "@RG\tID:c0000001\tPL:QUORIN\tDS:READTYPE=CCS\tPU:m3\n";
}

// ScratchDir()/s.bam: four records under HeaderText, with its read index,
// and ScratchDir()/nested.fofn naming it, for the inputs that name files.
inline const std::string& SmallBam()
{
    static const std::string path = [] {
        const std::string bam = ScratchDir() + "/s.bam";
        const char* const lines[] = {
            "m1/1/0_10\t4\t*\t0\t255\t*\t*\t0\t0\tAACCGGTTAA\t!!##%%''))\tRG:Z:a0000001\t"
            "zm:i:1\tqs:i:0\tqe:i:10\trq:f:0.9\tcx:i:12\tbc:B:S,0,0\tbq:i:50\tnp:i:1\t"
            "sn:B:f,5,6,7,8\tip:B:C,1,2,3,4,5,6,7,8,9,10\tpw:B:C,1,2,3,4,5,6,7,8,9,10",
            "m1/2/5_15\t4\t*\t0\t255\t*\t*\t0\t0\tACGTACGTAC\t*\tRG:Z:a0000001\t"
            "zm:i:2\tqs:i:5\tqe:i:15\trq:f:0.8\tcx:i:3\tbc:B:S,1,1\tbq:i:20\tsn:B:f,5,6,7,8",
            "m2/3/0_10\t0\tref1\t101\t60\t2S6=2S\t*\t0\t0\tAACCGGTTAA\t!!##%%''))\t"
            "RG:Z:a0000002\tzm:i:3\tqs:i:0\tqe:i:10\trq:f:0.99\tsn:B:f,5,6,7,8\t"
            "ip:B:S,1,2,3,4,5,6,7,8,9,10\tpw:B:S,1,2,3,4,5,6,7,8,9,10",
            "m3/4/ccs\t4\t*\t0\t255\t*\t*\t0\t0\tGGGGCCCCAAAATTTT\t*\tRG:Z:c0000001\t"
            "zm:i:4\trq:f:0.999\tnp:i:7\tsn:B:f,5,6,7,8"};
        sam_hdr_t* header = sam_hdr_parse(std::strlen(HeaderText()), HeaderText());
        htsFile* out = hts_open(bam.c_str(), "wb");
        bam1_t* record = bam_init1();
        bool ok = header && out && record && sam_hdr_write(out, header) == 0;
        for (const char* line : lines) {
            std::string text = line;
            kstring_t ks{text.size(), text.size() + 1, text.data()};
            ok = ok && sam_parse1(&ks, header, record) >= 0 && sam_write1(out, header, record) >= 0;
        }
        if (out && hts_close(out) != 0) ok = false;
        bam_destroy1(record);
        sam_hdr_destroy(header);
        if (!ok) Fault("cannot write the scratch BAM file");
        Quorin::BAM::BamInput{bam}.CreateQriFile();
        WriteScratchFile("nested.fofn", std::string("s.bam\n"));
        return bam;
    }();
    return path;
}

// The interface of tarselgc when `selector` is odd, else of tarsel.
inline const Quorin::CLI::Interface& ProgramInterface(uint8_t selector)
{
    static const Quorin::CLI::Interface plain = Quorin::Tarsel::CreatePlainInterface();
    static const Quorin::CLI::Interface guided = Quorin::Tarsel::CreateGuidedInterface();
    return selector & 1 ? guided : plain;
}

// What the run body takes from parsed options before it opens any input:
// the thread count, the phasing settings, the requested barcode pairs and
// the read-set filters (the whitelist is the whitelist target's business).
inline void UseProgramOptions(const Quorin::CLI::Results& results)
{
    using namespace Quorin::Tarsel;
    Refusable([&] { NumThreads(results); });
    Refusable([&] { PhasingSettings{results}; });
    Refusable([&] { ParseBarcodePairs(results, std::nullopt); });
    Refusable([&] {
        Quorin::CLI::Results noWhitelist = results;
        noWhitelist.StoreValue("whitelist", "None");
        DataSet{noWhitelist, 100, std::nullopt};
    });
    Refusable([&] {
        results.PositionalArguments();
        results.InputCommandLine();
        results.Severity();
    });
}

// The bytes as text, and split into pieces at `separator`.
inline std::string Text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

}  // namespace FuzzSupport
