// Timing of the seeded POA: the draft consensus of 100 reads of a random 3 kb
// template with 12 % errors (4 % each of substitutions, insertions and
// deletions), as fine phasing builds it for one cluster. Not a test.
//
// usage: poa_benchmark [--repeats N] [--write-reads FILE.fa]

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <quorin/poa/SeededPoa.h>

#include "../tests/PoaTestUtils.h"

namespace {

// Levenshtein distance kept in one row: diag carries the previous row's value at j-1. For example,
// "AC" against "AG" gives row [1,0,1] after 'A', then 1.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace

int main(int argc, char* argv[])
{
    int repeats = 3;
    std::string readsFile;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last falls through to the usage message.
        if (a == "--repeats" && i + 1 < argc)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (a == "--write-reads" && i + 1 < argc)
            readsFile = argv[++i];
        else {
            std::cerr << "usage: poa_benchmark [--repeats N] [--write-reads FILE.fa]\n";
            return 1;
        }
    }

    // A fixed seed gives the same template and reads on every run, so timings can be compared.
    std::mt19937 rng(12);
    const std::string tpl = PoaTestUtils::RandomDna(rng, 3000);
    std::vector<std::string> reads;
    for (int i = 0; i < 100; ++i)
        reads.push_back(PoaTestUtils::Mutate(rng, tpl, 0.04, 0.04, 0.04));

    if (!readsFile.empty()) {
        std::ofstream out(readsFile);
        for (size_t i = 0; i < reads.size(); ++i)
            out << ">read" << i << '\n' << reads[i] << '\n';
        // Flushing shows any write failure before the timing starts.
        if (!out.flush()) {
            std::cerr << "could not write " << readsFile << '\n';
            return 1;
        }
    }

    // Starts above any real duration, so the first repeat always sets it.
    double best = 1e300;
    std::string consensus;
    int accepted = 0;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        // A fresh graph each repeat, so building it is part of the timed span.
        Quorin::Poa::SeededPoa poa;
        // Reset each repeat, so the printed count and consensus come from the last repeat.
        accepted = 0;
        for (const auto& read : reads)
            if (poa.OrientAndAddRead(read, 0.0f) >= 0) ++accepted;
        consensus = poa.FindConsensus(Quorin::Poa::NoMinCoverage)->Sequence;
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, s);
    }
    std::cout << "seeded POA, 100 reads x 3 kb, 12 % errors: best of " << repeats << ": " << best
              << " s; " << accepted << " reads accepted; consensus " << consensus.size()
              << " bases, edit distance to template " << EditDistance(consensus, tpl) << '\n';
    return 0;
}
