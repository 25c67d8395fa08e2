/*
 * Routes each read to the sub-set of the guide group its sequence matches. The constructor
 * rebuilds the sub-set list from the reference set's group names, in group order, so the index
 * FindGroup returns is also the position of that group's sub-set.
 */
#include "ReferenceGuidedDataSet.h"

#include <utility>

namespace Quorin {
namespace Tarsel {

ReferenceGuidedDataSet::ReferenceGuidedDataSet(const CLI::Results& results,
                                               const uint64_t maxReads,
                                               std::shared_ptr<ReferenceSet> reference,
                                               const std::optional<BarcodePair>& barcodes)
    : ComplexDataSet{results, maxReads, barcodes}, reference_{std::move(reference)}
{
    std::vector<DataSet>& subsets = Subsets();
    // Any sub-sets the base constructor made are dropped first, so sub-set positions line up with
    // group indices.
    subsets.clear();
    for (const std::string& name : reference_->GroupNames())
        subsets.emplace_back(results, MaxReads(), barcodes, name);
}

ReferenceGuidedDataSet::~ReferenceGuidedDataSet() = default;

void ReferenceGuidedDataSet::AddRead(const Data::ReadId& id, const std::string& sequence,
                                     const std::vector<uint8_t>& ipdCodes,
                                     const std::vector<uint8_t>& pulseWidthCodes,
                                     const float accuracy, const uint8_t contextFlags,
                                     const Data::SNR snr, const std::string& chemistry,
                                     RandomNumberGenerator& rng, const size_t numPassed)
{
    const int group = reference_->FindGroup(sequence);
    // FindGroup gives -1 when no guide passes the seed and span checks; such a read is neither
    // stored nor offered to any reservoir.
    if (group < 0) return;
    Subsets()[static_cast<size_t>(group)].AddRead(id, sequence, ipdCodes, pulseWidthCodes,
                                                  accuracy, contextFlags, snr, chemistry, rng,
                                                  numPassed);
}

}  // namespace Tarsel
}  // namespace Quorin
