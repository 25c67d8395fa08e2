// The model of the chemistry "K1-R1": read bases alone, transitions that
// follow a cubic in the SNR of the context's base, constant emissions.

#include <quorin/consensus/BuiltinModels.h>

#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/consensus/ContextIndex.h>

#include "BaseOnlyModel.h"

namespace Quorin {
namespace Consensus {
namespace K1R1NoCov {
namespace {

using namespace BuiltinModels;

constexpr int NumContexts = 8;

const double LowerSnr[4] = {0.0, 0.0, 0.0, 0.0};
const double UpperSnr[4] = {20.0, 19.0, 20.0, 20.0};

// Transition coefficients [base][different, repeated][SKIP, MATCH,
// STRAY][c0..c3] of exp(c0 + c1 s + c2 s^2 + c3 s^3); REPEAT has weight 1.
// The rows (A, different), (A, repeated) and (T, repeated) are the model's
// measured rows. The other rows were not measured and take the measured row
// nearest in meaning: every "different" context takes (A, different); a
// repeated purine (G) takes (A, repeated), a repeated pyrimidine (C) takes
// (T, repeated). Each row is evaluated at the SNR of its own base.
const double TransitionCoefficients[4][2][3][4] = {
    {
        {{2.35936060895653, -0.463630601682986, 0.0179206897766131, -0.000230839937063052}, {3.22847830625841, -0.0886820214931539, 0.00555981712798726, -0.000137686231186054}, {-0.101031042923432, -0.0138783767832632, -0.00153408019582419, 7.66780338484727e-06}},  // A, different
        {{3.76122480667588, -0.536010820176981, 0.0275375059387171, -0.000470200724345621}, {3.57517725358548, -0.0257545295375707, -0.000163673803286944, 5.3256984681724e-06}, {0.858421613302247, -0.0276654216841666, -8.85549766507732e-05, -4.85355908595337e-05}},  // A, repeated
    },
    {
        {{2.35936060895653, -0.463630601682986, 0.0179206897766131, -0.000230839937063052}, {3.22847830625841, -0.0886820214931539, 0.00555981712798726, -0.000137686231186054}, {-0.101031042923432, -0.0138783767832632, -0.00153408019582419, 7.66780338484727e-06}},  // C, different
        {{5.39308368236762, -1.32931568057267, 0.107844580241936, -0.00316462903462847}, {4.21031404956015, -0.347546363361823, 0.0293839179303896, -0.000893802212450644}, {2.33143889851302, -0.586068444099136, 0.040044954697795, -0.000957298861394191}},  // C, repeated
    },
    {
        {{2.35936060895653, -0.463630601682986, 0.0179206897766131, -0.000230839937063052}, {3.22847830625841, -0.0886820214931539, 0.00555981712798726, -0.000137686231186054}, {-0.101031042923432, -0.0138783767832632, -0.00153408019582419, 7.66780338484727e-06}},  // G, different
        {{3.76122480667588, -0.536010820176981, 0.0275375059387171, -0.000470200724345621}, {3.57517725358548, -0.0257545295375707, -0.000163673803286944, 5.3256984681724e-06}, {0.858421613302247, -0.0276654216841666, -8.85549766507732e-05, -4.85355908595337e-05}},  // G, repeated
    },
    {
        {{2.35936060895653, -0.463630601682986, 0.0179206897766131, -0.000230839937063052}, {3.22847830625841, -0.0886820214931539, 0.00555981712798726, -0.000137686231186054}, {-0.101031042923432, -0.0138783767832632, -0.00153408019582419, 7.66780338484727e-06}},  // T, different
        {{5.39308368236762, -1.32931568057267, 0.107844580241936, -0.00316462903462847}, {4.21031404956015, -0.347546363361823, 0.0293839179303896, -0.000893802212450644}, {2.33143889851302, -0.586068444099136, 0.040044954697795, -0.000957298861394191}},  // T, repeated
    },
};

// Emission probabilities [MATCH, REPEAT, STRAY][read base equals the
// template base, differs].
const double Emission[3][2] = {
    {0.9949494754352703, 0.0016835081882432233}, {1.0, 0.0}, {0.0, 0.3333333333333333}};

// Expected log emission probabilities (moment 0) and their squares (moment
// 1) per emitting move: sums of p ln p and p (ln p)^2 over the rows above.
const double MatchMoments[2] = {-0.03729482052000359, 0.2060474052097578};
const double StrayMoments[2] = {-1.0986122886681098, 1.206948960812582};

// Only the second code matters: a read base is compared with the base it
// is emitted for.
double EmissionPr(const MoveType move, const uint8_t base, const uint8_t prevCode, const uint8_t curCode)
{
    const double* row = Emission[static_cast<int>(move)];
    return AverageOverBasePairs(prevCode, curCode, [&](uint8_t, uint8_t b2) { return row[base != b2]; });
}

struct Tag
{
    static double EmissionPr(MoveType move, uint8_t base, uint8_t prevCode, uint8_t curCode)
    {
        return K1R1NoCov::EmissionPr(move, base, prevCode, curCode);
    }
};

using K1R1NoCovRecursor = BaseOnlyRecursor<Tag>;

class K1R1NoCov_Model : public ModelConfig
{
public:
    explicit K1R1NoCov_Model(const Data::SNR& snr)
        : snr_(Data::ClampSnr(snr, Data::SNR(LowerSnr[0], LowerSnr[1], LowerSnr[2], LowerSnr[3]),
                              Data::SNR(UpperSnr[0], UpperSnr[1], UpperSnr[2], UpperSnr[3])))
    {
        for (int b = 0; b < 4; ++b) {
            const double s = snr_[static_cast<size_t>(b)];
            const double s2 = s * s;
            const double s3 = s2 * s;
            for (int r = 0; r < 2; ++r) {
                double e[3];
                for (int q = 0; q < 3; ++q) {
                    const double* k = TransitionCoefficients[b][r][q];
                    e[q] = std::exp(k[0] + k[1] * s + k[2] * s2 + k[3] * s3);
                }
                const double total = 1.0 + e[0] + e[1] + e[2];
                double* row = transitions_[2 * b + r];
                row[static_cast<int>(MoveType::MATCH)] = e[1] / total;
                row[static_cast<int>(MoveType::REPEAT)] = 1.0 / total;
                row[static_cast<int>(MoveType::STRAY)] = e[2] / total;
                row[static_cast<int>(MoveType::SKIP)] = e[0] / total;
            }
        }
    }

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& read,
                                                     const double scoreDiff) const override
    {
        double sum = 0.0;
        for (const auto& t : transitions_)
            sum += CounterWeightTerm(t[0], t[1], t[2], t[3], MatchMoments[0], 0.0, StrayMoments[0]);
        const double counterWeight = 1.0 / (sum * 0.125);
        return std::make_unique<K1R1NoCovRecursor>(Data::MappedRead(read), scoreDiff, TagEmission<Tag>{}, counterWeight);
    }

    std::vector<TemplateSite> BuildPositions(const std::string& tpl) const override
    {
        return BuildSites(tpl, [this](uint8_t b1, uint8_t b2) { return transitions_[2 * b2 + (b1 == b2 ? 1 : 0)]; });
    }

    // The simulated read gets an SNR drawn below the upper bounds and the
    // transitions of a model built from it.
    SimulatedRead SampleRead(RandomGenerator& gen, const std::string& tpl,
                             const std::string& readName) const override
    {
        if (tpl.empty()) throw std::invalid_argument("Cannot pass empty template to the Simulator!");
        double draws[4];
        for (int ch = 0; ch < 4; ++ch)
            draws[ch] = DrawUniform(gen, 0.0, UpperSnr[ch]);
        const Data::SNR snr(draws[0], draws[1], draws[2], draws[3]);
        const K1R1NoCov_Model model(snr);
        return FormSupport::SimulateRead<4>(gen, model.BuildPositions(tpl), snr, readName, TagEmission<Tag>{});
    }

    // The moments do not depend on the context, but an ambiguous code still
    // takes the mean over its base pairs, which may differ from the constant
    // in the last bit.
    double EmissionLLMoment(const MoveType move, const uint8_t prevCode, const uint8_t curCode,
                            const uint8_t moment) const override
    {
        if (move == MoveType::REPEAT) return 0.0;
        if (moment <= 1) {
            const double* moments = nullptr;
            if (move == MoveType::MATCH) moments = MatchMoments;
            if (move == MoveType::STRAY) moments = StrayMoments;
            if (moments)
                return AverageOverBasePairs(prevCode, curCode, [&](uint8_t, uint8_t) { return moments[moment]; });
        }
        throw std::invalid_argument("invalid move!");
    }

private:
    Data::SNR snr_;
    double transitions_[NumContexts][4];  // context 2 x base + repeated, MoveType order
};

}  // namespace

void Register()
{
    RegisterModel<K1R1NoCov_Model>(std::set<std::string>{"K1-R1"}, ModelForm::Snr);
}

}  // namespace K1R1NoCov
}  // namespace Consensus
}  // namespace Quorin
