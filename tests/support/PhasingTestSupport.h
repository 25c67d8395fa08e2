#pragma once

// Read sets of simulated subreads for the clustering and phasing tests.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <omp.h>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/data/ReadId.h>
#include <quorin/data/SNR.h>
#include <quorin/data/Sequence.h>

#include "readsets/DataSet.h"
#include "readsets/RandomNumberGenerator.h"
#include "ReadSetTestSupport.h"

namespace PhasingTest {

// Sets a small worker count for a test (tests share the machine with other
// test processes) and restores the previous count afterwards.
class ThreadCountGuard
{
public:
    explicit ThreadCountGuard(int threads = 2) : saved_{omp_get_max_threads()}
    {
        omp_set_num_threads(threads);
    }
    ~ThreadCountGuard() { omp_set_num_threads(saved_); }

private:
    int saved_;
};

// Parsed options of the plain program with two workers unless `args` say.
inline Quorin::CLI::Results Options(std::vector<std::string> args = {})
{
    if (std::find(args.begin(), args.end(), "--numThreads") == args.end()) {
        args.push_back("--numThreads");
        args.push_back("2");
    }
    return ReadSetTest::PlainResults(args);
}

inline std::string RandomBases(size_t n, uint32_t seed)
{
    std::mt19937 rng{seed};
    std::string s(n, 'A');
    for (auto& c : s)
        c = "ACGT"[rng() % 4];
    return s;
}

// Adds reads to a set in order (the set's capacity must hold them all).
class ReadSetBuilder
{
public:
    explicit ReadSetBuilder(Quorin::Tarsel::DataSet& set) : set_{set}, rng_{1} {}

    void Add(const std::string& seq, uint8_t flags = 0x3, float accuracy = 0.9f,
             const std::string& chemistry = "K1-R1", uint64_t hole = 0)
    {
        ++passed_;
        const uint64_t h = hole == 0 ? passed_ : hole;
        Quorin::Data::ReadId id{std::make_shared<const std::string>("m1"), h,
                                std::make_pair(uint64_t{0}, uint64_t{seq.size()})};
        const std::vector<uint8_t> codes(seq.size(), 10);
        set_.AddRead(id, seq, codes, codes, accuracy, flags, Quorin::Data::SNR(10, 10, 10, 10),
                     chemistry, rng_, passed_);
    }

private:
    Quorin::Tarsel::DataSet& set_;
    Quorin::Tarsel::RandomNumberGenerator rng_;
    size_t passed_ = 0;
};

// Copies of `truth` with about `rate` errors per base (substitutions,
// insertions and deletions alike), alternating strands.
inline std::vector<std::string> NoisyCopies(const std::string& truth, size_t count, double rate,
                                            uint32_t seed)
{
    std::mt19937 rng{seed};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    std::vector<std::string> reads;
    for (size_t k = 0; k < count; ++k) {
        std::string read;
        for (char c : truth) {
            const double u = unit(rng);
            if (u < rate / 3)
                read += "ACGT"[rng() % 4];  // substitution (sometimes silent)
            else if (u < 2 * rate / 3)
                read += std::string{c} + "ACGT"[rng() % 4];  // insertion
            else if (u >= rate)
                read += c;  // else a deletion
        }
        reads.push_back(k % 2 == 0 ? read : Quorin::Data::ReverseComplement(read));
    }
    return reads;
}

// Subreads of `truth` under the built-in K1-R1 model, alternating strands
// (the reverse ones as sequenced, that is reverse-complemented).
inline std::vector<std::string> SimulatedReads(const std::string& truth, size_t count,
                                               uint32_t seed)
{
    const auto model =
        Quorin::Consensus::ModelRegistry::Create("K1-R1", Quorin::Data::SNR(10, 10, 10, 10));
    std::minstd_rand0 rng{seed};
    std::vector<std::string> reads;
    for (size_t k = 0; k < count; ++k) {
        const bool forward = k % 2 == 0;
        const std::string tpl = forward ? truth : Quorin::Data::ReverseComplement(truth);
        reads.push_back(model->SampleRead(rng, tpl, "r").Read.Seq);
    }
    return reads;
}

}  // namespace PhasingTest
