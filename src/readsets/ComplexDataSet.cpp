/*
 * Presents DataSet sub-sets as a single read set. Added reads go to sub-set 0, and every row
 * accessor maps a global index to a sub-set and a local index with LocateRead before delegating.
 * Because AddRead is overridden, the inherited columns are never filled. The sub-set is built from
 * the same options and sample barcodes as this set.
 */
#include "ComplexDataSet.h"

#include <stdexcept>

namespace Quorin {
namespace Tarsel {

ComplexDataSet::ComplexDataSet(const CLI::Results& results, const uint64_t maxReads,
                               const std::optional<BarcodePair>& barcodes)
    : DataSet{results, maxReads, barcodes, "All"}
{
    // The sub-set gets this set's MaxReads, so the read limit and reservoir sampling happen inside
    // it.
    subsets_.emplace_back(results, MaxReads(), barcodes);
}

ComplexDataSet::~ComplexDataSet() = default;

void ComplexDataSet::AddRead(const Data::ReadId& id, const std::string& sequence,
                             const std::vector<uint8_t>& ipdCodes,
                             const std::vector<uint8_t>& pulseWidthCodes, const float accuracy,
                             const uint8_t contextFlags, const Data::SNR snr,
                             const std::string& chemistry, RandomNumberGenerator& rng,
                             const size_t numPassed)
{
    subsets_[0].AddRead(id, sequence, ipdCodes, pulseWidthCodes, accuracy, contextFlags, snr,
                        chemistry, rng, numPassed);
}

std::pair<size_t, size_t> ComplexDataSet::LocateRead(const size_t index) const
{
    // Sub-sets are scanned in order with a running start offset. With sizes 3 and 5, index 4 falls
    // in sub-set 1 at local index 1. An empty sub-set matches no index.
    size_t start = 0;
    for (size_t k = 0; k < subsets_.size(); ++k) {
        const size_t size = subsets_[k].Size();
        if (start <= index && index < start + size) return {k, index - start};
        start += size;
    }
    // Reached when index is at least the sum of all sizes, e.g. index 8 with sizes 3 and 5.
    throw std::out_of_range("ComplexDataSet : index out of range (" + std::to_string(index) +
                            " >= " + std::to_string(Size()) + ")");
}

ReadView ComplexDataSet::GetRead(const size_t index)
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].GetRead(i);
}

ConstReadView ComplexDataSet::GetRead(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].GetRead(i);
}

Data::ReadId ComplexDataSet::ReadId(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].ReadId(i);
}

Data::SNR ComplexDataSet::Snr(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].Snr(i);
}

std::string ComplexDataSet::Chemistry(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].Chemistry(i);
}

const std::vector<uint8_t>& ComplexDataSet::Ipd(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].Ipd(i);
}

const std::vector<uint8_t>& ComplexDataSet::PulseWidth(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].PulseWidth(i);
}

bool ComplexDataSet::HasBothBarcodes(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].HasBothBarcodes(i);
}

bool ComplexDataSet::IsFullLength(const size_t index) const
{
    const auto [k, i] = LocateRead(index);
    return subsets_[k].IsFullLength(i);
}

size_t ComplexDataSet::Size() const
{
    // Summed on each call, so it always reflects the sub-sets' current row counts.
    size_t total = 0;
    for (const DataSet& subset : subsets_)
        total += subset.Size();
    return total;
}

}  // namespace Tarsel
}  // namespace Quorin
