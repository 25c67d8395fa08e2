#pragma once

// The recursor of the compiled-in models that look at read bases alone
// (pulse widths and IPDs play no part in their likelihood).

#include <cstdint>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/MoveType.h>
#include <quorin/consensus/RandomDraws.h>
#include <quorin/data/SNR.h>

#include "BuiltinModelSupport.h"

namespace Quorin {
namespace Consensus {
namespace BuiltinModels {

// Tag supplies `static double EmissionPr(MoveType, uint8_t base, uint8_t
// prevCode, uint8_t curCode)`; one Tag per model. Reads simulated by such a
// model use the same emissions: FormSupport::SimulateRead<4>(..., TagEmission<Tag>{}).
template <typename Tag>
struct TagEmission
{
    double operator()(MoveType move, uint8_t base, uint8_t prevCode, uint8_t curCode) const
    {
        return Tag::EmissionPr(move, base, prevCode, curCode);
    }
};

// Throws StateError ILLEGAL_BASE at the first read character that is not
// A, C, G or T in either case.
template <typename Tag>
using BaseOnlyRecursor = FormSupport::TableRecursor<4, TagEmission<Tag>>;

}  // namespace BuiltinModels
}  // namespace Consensus
}  // namespace Quorin
