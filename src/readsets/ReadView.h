#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <quorin/data/ReadId.h>
#include <quorin/data/SNR.h>

namespace Quorin {
namespace Tarsel {

// References to the eight cells of one stored read. The mutable form is what
// the reservoir writes through when it replaces a row; the const form, which
// a set's const GetRead gives, is what the later stages read.
template <bool IsConst>
struct BasicReadView
{
    template <typename T>
    using Ref = std::conditional_t<IsConst, const T&, T&>;

    Ref<Data::ReadId> Id;
    Ref<std::string> Sequence;
    Ref<std::vector<uint8_t>> IpdCodes;
    Ref<std::vector<uint8_t>> PulseWidthCodes;
    Ref<float> Accuracy;
    Ref<uint8_t> ContextFlags;
    Ref<Data::SNR> Snr;
    Ref<std::string> Chemistry;
};

using ReadView = BasicReadView<false>;
using ConstReadView = BasicReadView<true>;

}  // namespace Tarsel
}  // namespace Quorin
