#pragma once

#include <utility>
#include <vector>

#include "DataSet.h"

namespace Quorin {
namespace Tarsel {

// A sample's read set made of ordered sub-sets, each a DataSet, with one
// global row index over all of them (the rows of sub-set 0 first, then those
// of sub-set 1, ...). The set's own columns stay empty. This form has a single
// sub-set "All" that receives every read.
class ComplexDataSet : public DataSet
{
public:
    ComplexDataSet(const CLI::Results& results, uint64_t maxReads,
                   const std::optional<BarcodePair>& barcodes);
    ~ComplexDataSet() override;

    // Hands the read unchanged to sub-set 0.
    void AddRead(const Data::ReadId& id, const std::string& sequence,
                 const std::vector<uint8_t>& ipdCodes, const std::vector<uint8_t>& pulseWidthCodes,
                 float accuracy, uint8_t contextFlags, Data::SNR snr, const std::string& chemistry,
                 RandomNumberGenerator& rng, size_t numPassed) override;

    // Every row operation locates the row first and so throws
    // std::out_of_range for a global index at or beyond Size.
    ReadView GetRead(size_t index) override;
    ConstReadView GetRead(size_t index) const override;
    Data::ReadId ReadId(size_t index) const override;
    Data::SNR Snr(size_t index) const override;
    std::string Chemistry(size_t index) const override;
    const std::vector<uint8_t>& Ipd(size_t index) const override;
    const std::vector<uint8_t>& PulseWidth(size_t index) const override;
    bool HasBothBarcodes(size_t index) const override;
    bool IsFullLength(size_t index) const override;
    // Reads stored in all sub-sets together.
    size_t Size() const override;

    size_t NumSubsets() const { return subsets_.size(); }
    // k must be below NumSubsets.
    DataSet& Subset(size_t k) { return subsets_[k]; }
    const DataSet& Subset(size_t k) const { return subsets_[k]; }

    // (sub-set number, index within it) of a global index; std::out_of_range
    // "ComplexDataSet : index out of range (i >= total)" when there is none.
    std::pair<size_t, size_t> LocateRead(size_t index) const;

protected:
    std::vector<DataSet>& Subsets() { return subsets_; }

private:
    std::vector<DataSet> subsets_;
};

}  // namespace Tarsel
}  // namespace Quorin
