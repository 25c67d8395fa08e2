#pragma once

#include <memory>

#include "ComplexDataSet.h"
#include "ReferenceSet.h"

namespace Quorin {
namespace Tarsel {

// A sample's read set with one sub-set per guide group of the run's reference
// set, named after the group and in group order. Every read goes to the
// sub-set of its guide group, whose own reservoir decides; a read that matches
// no guide is dropped without a trace.
class ReferenceGuidedDataSet : public ComplexDataSet
{
public:
    ReferenceGuidedDataSet(const CLI::Results& results, uint64_t maxReads,
                           std::shared_ptr<ReferenceSet> reference,
                           const std::optional<BarcodePair>& barcodes);
    ~ReferenceGuidedDataSet() override;

    void AddRead(const Data::ReadId& id, const std::string& sequence,
                 const std::vector<uint8_t>& ipdCodes, const std::vector<uint8_t>& pulseWidthCodes,
                 float accuracy, uint8_t contextFlags, Data::SNR snr, const std::string& chemistry,
                 RandomNumberGenerator& rng, size_t numPassed) override;

    const ReferenceSet& Reference() const { return *reference_; }

private:
    std::shared_ptr<ReferenceSet> reference_;
};

}  // namespace Tarsel
}  // namespace Quorin
