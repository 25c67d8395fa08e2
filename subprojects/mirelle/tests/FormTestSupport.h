#pragma once

// Model files, reads and a plain reference recursion for the tests of the
// Snr and pulse-width model forms.

#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cmath>
#include <functional>
#include <random>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/Evaluator.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/consensus/Template.h>
#include <quorin/data/Read.h>

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace FormTest {

using namespace Quorin::Consensus;

inline std::string DataFile(const std::string& name)
{
    return TestFiles::ReadFile(std::string(TEST_DATA_DIR) + "/" + name);
}

// The text with every occurrence of `from` replaced.
inline std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A data file's model under another chemistry name, with edits.
inline std::string ModelText(const std::string& file, const std::string& chemistry,
                             const std::vector<std::pair<std::string, std::string>>& edits = {})
{
    boost::property_tree::ptree tree;
    std::string text = DataFile(file);
    std::istringstream in(text);
    boost::property_tree::read_json(in, tree);
    text = Replace(text, "\"" + tree.get<std::string>("ChemistryName") + "\"", "\"" + chemistry + "\"");
    for (const auto& e : edits)
        text = Replace(text, e.first, e.second);
    return text;
}

// Loads the model text; returns the number of models registered (0 or 1).
inline size_t LoadText(const std::string& text, const std::string& name)
{
    static TestFiles::TempDir dir;
    return ModelRegistry::LoadModels(dir.Write(name + ".json", text));
}

// Registers the model text and returns its full key.
inline std::string Register(const std::string& text, const std::string& chemistry, const std::string& form)
{
    if (LoadText(text, chemistry) != 1) throw std::runtime_error("cannot register test model " + chemistry);
    return chemistry + "::" + form + "::FromFile";
}

inline Quorin::Data::MappedRead MapRead(const Quorin::Data::Read& read, size_t tplLength)
{
    return Quorin::Data::MappedRead(read, Quorin::Data::StrandType::FORWARD, 0, tplLength, true, true);
}

inline Quorin::Data::Read MakeRead(const std::string& seq, std::vector<uint8_t> pw = {},
                                   const Quorin::Data::SNR& snr = Quorin::Data::SNR(8, 8, 8, 8))
{
    if (pw.empty()) pw.assign(seq.size(), 1);
    return Quorin::Data::Read("read", seq, std::vector<uint8_t>(seq.size(), 1), pw, snr, "TEST");
}

// The evaluator of a read against a whole template under a model.
inline Evaluator Evaluate(std::unique_ptr<ModelConfig> model, const std::string& tpl,
                          const Quorin::Data::Read& read, double scoreDiff = 12.5)
{
    return Evaluator(std::make_unique<Template>(tpl, std::move(model)), MapRead(read, tpl.size()),
                     std::numeric_limits<double>::quiet_NaN(), scoreDiff);
}

// Simulated pulse widths lie in 1 to 3, inter-pulse durations in 1 to 5.
inline void ExpectSimulatedFeatures(const Quorin::Data::Read& read)
{
    for (size_t k = 0; k < read.Seq.size(); ++k) {
        EXPECT_GE(read.PulseWidth[k], 1);
        EXPECT_LE(read.PulseWidth[k], 3);
        EXPECT_GE(read.IPD[k], 1);
        EXPECT_LE(read.IPD[k], 5);
    }
}

// emission(move, symbol, previous code, current code)
using EmissionFn = std::function<double(MoveType, int, uint8_t, uint8_t)>;

// The read's log-likelihood by the plain, unbanded forward recursion in log
// space: the read starts by matching the first template position (after an
// assumed A) and ends by matching the last; positions in between may be
// skipped, and extra read symbols come between template positions.
inline double ExactLogLikelihood(const std::vector<TemplateSite>& sites, const std::vector<int>& read,
                                 const EmissionFn& emission)
{
    const auto lse = [](double a, double b) {
        if (a == -INFINITY) return b;
        if (b == -INFINITY) return a;
        const double m = std::max(a, b);
        return m + std::log(std::exp(a - m) + std::exp(b - m));
    };
    const size_t I = read.size(), J = sites.size();
    if (I == 0 || J == 0) return -INFINITY;
    const auto code = [&](size_t j) { return sites[j].Code; };
    const auto before = [&](size_t j) { return j == 0 ? uint8_t{1} : code(j - 1); };
    std::vector<std::vector<double>> f(I + 1, std::vector<double>(J + 1, -INFINITY));
    f[0][0] = 0.0;
    for (size_t j = 1; j < J; ++j)
        for (size_t i = 0; i < I; ++i) {
            double v = -INFINITY;
            if (i >= 1) {
                const double enter = j == 1 ? 1.0 : sites[j - 2].Match;
                v = lse(v, f[i - 1][j - 1] + std::log(enter * emission(MoveType::MATCH, read[i - 1], before(j - 1),
                                                                       code(j - 1))));
            }
            if (i >= 2) {
                const TemplateSite& s = sites[j - 1];
                const double ins = s.Repeat * emission(MoveType::REPEAT, read[i - 1], code(j - 1), code(j)) +
                                   s.Stray * emission(MoveType::STRAY, read[i - 1], code(j - 1), code(j));
                v = lse(v, f[i - 1][j] + std::log(ins));
            }
            if (j >= 2) v = lse(v, f[i][j - 1] + std::log(sites[j - 2].Skip));
            f[i][j] = v;
        }
    return f[I - 1][J - 1] + std::log(emission(MoveType::MATCH, read[I - 1], before(J - 1), code(J - 1)));
}

// On random templates and reads simulated by the model itself, the banded
// evaluator (with a wide band) gives the plain recursion's log-likelihood.
// symbol(read, i) is the read symbol of position i for the emission.
inline void ExpectBandedMatchesPlain(const std::string& key, const EmissionFn& emission,
                                     const std::function<int(const Quorin::Data::Read&, size_t)>& symbol,
                                     unsigned seed, int trials)
{
    std::mt19937 rng(seed);
    RandomGenerator gen(seed + 1);
    for (int trial = 0; trial < trials; ++trial) {
        std::string tpl(10 + rng() % 50, 'A');
        for (auto& c : tpl)
            c = "ACGT"[rng() % 4];
        const Quorin::Data::SNR snr(4 + rng() % 9, 4 + rng() % 9, 4 + rng() % 9, 4 + rng() % 9);
        const auto model = ModelRegistry::Create(key, snr);
        const auto read = model->SampleRead(gen, tpl, "sim").Read;
        std::vector<int> symbols;
        for (size_t i = 0; i < read.Seq.size(); ++i)
            symbols.push_back(symbol(read, i));
        const double exact = ExactLogLikelihood(model->BuildPositions(tpl), symbols, emission);
        const auto eval = Evaluate(ModelRegistry::Create(key, snr), tpl, MakeRead(read.Seq, read.PulseWidth, snr), 60.0);
        ASSERT_TRUE(eval.IsValid()) << tpl << " " << read.Seq;
        EXPECT_NEAR(eval.LL(), exact, 1e-7 * std::abs(exact)) << tpl << " " << read.Seq;
    }
}

}  // namespace FormTest
