#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Quorin {
namespace Tarsel {

// Barcode number (position in the barcode FASTA file, from 0) to barcode name.
using BarcodeNames = std::map<int16_t, std::string>;

// The name stored for a barcode number; throws std::runtime_error
// "Invalid barcode (<n>) not found in barcode reference" when there is none.
std::string BarcodeNameOf(int16_t number, const BarcodeNames& names);

// One sample of a barcoded run: a forward and a reverse barcode. Pairs are
// ordered by (Forward, Reverse) alone; the names take no part in it.
struct BarcodePair
{
    int16_t Forward = -1;
    int16_t Reverse = -1;
    std::string ForwardName;
    std::string ReverseName;
    std::string Name = "0";   // ForwardName--ReverseName, "0" when either is empty
    std::string Label = "0";  // Forward--Reverse in decimal, "0" when either is negative

    BarcodePair() = default;
    // Names are the decimal numbers.
    BarcodePair(int16_t forward, int16_t reverse);
    explicit BarcodePair(const std::pair<int16_t, int16_t>& numbers);
    // Names looked up in `names` (forward first).
    BarcodePair(int16_t forward, int16_t reverse, const BarcodeNames& names);
    BarcodePair(const std::pair<int16_t, int16_t>& numbers, const BarcodeNames& names);

    // Replaces both names from `names` and rebuilds Name.
    void ApplyNames(const BarcodeNames& names);

    static std::string LabelOf(int16_t forward, int16_t reverse);

    bool operator<(const BarcodePair& other) const
    {
        return std::make_pair(Forward, Reverse) < std::make_pair(other.Forward, other.Reverse);
    }
};

}  // namespace Tarsel
}  // namespace Quorin
