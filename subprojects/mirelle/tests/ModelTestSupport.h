#pragma once

// Model and read helpers shared by the recursor and evaluator tests.

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <quorin/consensus/Marginal.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/data/Read.h>

#include "MarginalTables.h"
#include "PlainForward.h"
#include "TestFiles.h"

namespace TestFiles {

// Registers the tables as a FromFile model and returns its full key text.
inline std::string RegisterMarginal(const MarginalTables& tables, const std::string& chemistry)
{
    Quorin::Consensus::Marginal::Register();
    return RegisterModelText(tables.Json(chemistry), chemistry, "Marginal");
}

inline std::unique_ptr<Quorin::Consensus::ModelConfig> CreateModel(const std::string& key)
{
    return Quorin::Consensus::ModelRegistry::Create(key, Quorin::Data::SNR(10, 10, 10, 10));
}

inline Quorin::Data::MappedRead MakeRead(const std::string& seq, const std::string& chemistry = "TEST",
                                          Quorin::Data::StrandType strand = Quorin::Data::StrandType::FORWARD,
                                          const std::string& name = "read")
{
    const std::vector<uint8_t> ones(seq.size(), 1);
    const Quorin::Data::Read read(name, seq, ones, ones, Quorin::Data::SNR(10, 10, 10, 10), chemistry);
    return Quorin::Data::MappedRead(read, strand, 0, 0, true, true);
}

inline std::string RandomBases(std::mt19937& rng, size_t n)
{
    std::string s(n, 'A');
    for (auto& c : s)
        c = "ACGT"[rng() % 4];
    return s;
}

// The read's log-likelihood by the plain, unbanded forward recursion of the
// pair-HMM, in log space, straight from the model tables. The read starts by
// matching the first template base (after an assumed A) and ends by
// matching the last one; every other base may be skipped, and extra read
// bases come between template bases.
inline double ExactLogLikelihood(const MarginalTables& t, const std::string& tpl, const std::string& read)
{
    auto code = [](char c) { return std::string("ACGT").find(c); };
    auto ctx = [](size_t b1, size_t b2) { return b2 + (b1 == b2 ? 0 : 4); };
    const size_t I = read.size(), J = tpl.size();
    std::vector<size_t> c(J), r(I);
    for (size_t k = 0; k < J; ++k)
        c[k] = code(tpl[k]);
    for (size_t k = 0; k < I; ++k)
        r[k] = code(read[k]);
    auto prevBase = [&](size_t pos) { return pos == 0 ? 0 : c[pos - 1]; };  // A before the template
    auto leave = [&](size_t pos, int move) { return t.tr[ctx(c[pos], c[pos + 1])][move]; };
    return PlainForwardLogLikelihood(
        I, J, [&](size_t i, size_t j) { return t.em[0][ctx(prevBase(j), c[j])][r[i]]; },
        [&](size_t j) { return j == 0 ? 1.0 : leave(j - 1, 0); },
        [&](size_t i, size_t j) {
            const size_t x = ctx(c[j], c[j + 1]);
            return leave(j, 1) * t.em[1][x][r[i]] + leave(j, 2) * t.em[2][x][r[i]];
        },
        [&](size_t j) { return leave(j, 3); });
}

}  // namespace TestFiles
