#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <quorin/consensus/MoveType.h>
#include <quorin/consensus/TemplateSite.h>
#include <quorin/data/Read.h>

namespace Quorin {
namespace Consensus {

class AbstractRecursor;

// A read drawn from a model, with the moves taken to draw it.
struct SimulatedRead
{
    Data::Read Read;
    std::vector<MoveType> Moves;
};

// A consensus model for one read: made per read by its creator, then owned
// by the read's template.
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;

    // A recursor of the model's class holding a copy of the read. A read
    // base the model cannot encode throws Exception::StateError with
    // ILLEGAL_BASE (pulse-width models also ILLEGAL_PULSEWIDTH).
    virtual std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& mr,
                                                             double scoreDiff) const = 0;

    // One site per template letter, with the model's probabilities for the
    // context (letter k, letter k+1); the last site carries 1, 0, 0, 0. A
    // letter outside NCBI4na throws std::invalid_argument "invalid
    // character ('x', ordinal n) in template at position k!".
    virtual std::vector<TemplateSite> BuildPositions(const std::string& tpl) const = 0;

    // Draws a read (Chemistry "simulate") from the template with the
    // minimal-standard generator. An empty template throws
    // std::invalid_argument "Cannot pass empty template to the Simulator!".
    virtual SimulatedRead SampleRead(std::minstd_rand0& rng, const std::string& tpl,
                                     const std::string& readName) const = 0;

    // The first (moment 0) or second (moment 1) raw moment of the log
    // probability of a symbol emitted by `move` in the context of the two
    // NCBI4na codes.
    virtual double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode,
                                    uint8_t moment) const = 0;
};

}  // namespace Consensus
}  // namespace Quorin
