/*
 * Builds barcode pairs from two 16-bit numbers and names each side either by its decimal text or
 * from a number-to-name map. Each pair keeps a display Name built from the two names and a Label
 * built from the two numbers, and ApplyNames renames an existing pair the same way.
 */
#include "BarcodePair.h"

#include <stdexcept>

namespace Quorin {
namespace Tarsel {
namespace {

std::string JoinNames(const std::string& forward, const std::string& reverse)
{
    // An empty side makes the whole name "0". For example, ("lbc1", "") gives "0", while ("lbc1",
    // "lbc2") gives "lbc1--lbc2".
    if (forward.empty() || reverse.empty()) return "0";
    return forward + "--" + reverse;
}

}  // namespace

std::string BarcodeNameOf(int16_t number, const BarcodeNames& names)
{
    const auto it = names.find(number);
    if (it == names.end())
        throw std::runtime_error("Invalid barcode (" + std::to_string(number) +
                                 ") not found in barcode reference");
    return it->second;
}

BarcodePair::BarcodePair(int16_t forward, int16_t reverse)
    : Forward{forward}
    , Reverse{reverse}
    , ForwardName{std::to_string(forward)}
    , ReverseName{std::to_string(reverse)}
    , Name{JoinNames(ForwardName, ReverseName)}
    , Label{LabelOf(forward, reverse)}
{}

BarcodePair::BarcodePair(const std::pair<int16_t, int16_t>& numbers)
    : BarcodePair(numbers.first, numbers.second)
{}

BarcodePair::BarcodePair(int16_t forward, int16_t reverse, const BarcodeNames& names)
    : Forward{forward}
    , Reverse{reverse}
    , ForwardName{BarcodeNameOf(forward, names)}
    , ReverseName{BarcodeNameOf(reverse, names)}
    , Name{JoinNames(ForwardName, ReverseName)}
    , Label{LabelOf(forward, reverse)}
{}

BarcodePair::BarcodePair(const std::pair<int16_t, int16_t>& numbers, const BarcodeNames& names)
    : BarcodePair(numbers.first, numbers.second, names)
{}

void BarcodePair::ApplyNames(const BarcodeNames& names)
{
    // Both lookups run before any field changes, so a missing number throws and leaves the pair as
    // it was.
    std::string forward = BarcodeNameOf(Forward, names);
    std::string reverse = BarcodeNameOf(Reverse, names);
    ForwardName = std::move(forward);
    ReverseName = std::move(reverse);
    Name = JoinNames(ForwardName, ReverseName);
}

std::string BarcodePair::LabelOf(int16_t forward, int16_t reverse)
{
    // (2, 10) gives "2--10". (-1, 3) gives "0", although the numeric constructor names that pair
    // "-1--3".
    if (forward < 0 || reverse < 0) return "0";
    return std::to_string(forward) + "--" + std::to_string(reverse);
}

}  // namespace Tarsel
}  // namespace Quorin
