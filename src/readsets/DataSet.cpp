/*
 * Stores a sample's reads as parallel columns indexed by row. It keeps at most MaxReads rows by
 * reservoir sampling, driven by the caller's generator and its running count of passed reads. Row
 * accessors read single columns or build a view over one row. The full-length helpers pick rows by
 * their barcode or adapter context flags.
 */
#include "DataSet.h"

#include <stdexcept>
#include <utility>

#include <quorin/bam/record/LocalContextBits.h>

namespace Quorin {
namespace Tarsel {

namespace {
// Each mask requires both of its bits to be set; one flank alone does not count.
constexpr uint8_t BothAdapters = BAM::ADAPTER_BEFORE | BAM::ADAPTER_AFTER;
constexpr uint8_t BothBarcodes = BAM::BARCODE_BEFORE | BAM::BARCODE_AFTER;
}  // namespace

DataSet::DataSet(const CLI::Results& results, const uint64_t maxReads,
                 const std::optional<BarcodePair>& barcodes, std::string name)
    : AbstractDataSet{results, maxReads, barcodes}, name_{std::move(name)}
{}

DataSet::~DataSet() = default;

void DataSet::AddRead(const Data::ReadId& id, const std::string& sequence,
                      const std::vector<uint8_t>& ipdCodes,
                      const std::vector<uint8_t>& pulseWidthCodes, const float accuracy,
                      const uint8_t contextFlags, const Data::SNR snr,
                      const std::string& chemistry, RandomNumberGenerator& rng,
                      const size_t numPassed)
{
    // Every offered read is recorded. With MaxReads 0, no row is ever stored: every read goes to
    // the draw below and is dropped.
    passedReadIds_.push_back(id);

    // Qualified so the count is this object's own rows even when a derived class overrides Size.
    if (DataSet::Size() < MaxReads()) {
        readIds_.push_back(id);
        readSequences_.push_back(sequence);
        ipdCodes_.push_back(ipdCodes);
        pulseWidthCodes_.push_back(pulseWidthCodes);
        accuracies_.push_back(accuracy);
        contextFlags_.push_back(contextFlags);
        snrs_.push_back(snr);
        chemistries_.push_back(chemistry);
        return;
    }

    // The bound is numPassed + 1 although numPassed already counts this
    // read; the draw is 32-bit and wraps with it. Both are part of which
    // reads a seed selects, so they stay.
    const uint32_t bound = static_cast<uint32_t>(numPassed) + 1u;
    const uint32_t j = rng.NextBelow(bound);
    // With MaxReads 100, a draw of 37 replaces row 37, and a draw of 150 drops the read.
    if (j >= MaxReads()) return;

    // AddRead writes the new read through this view to overwrite row j in every column.
    ReadView row = DataSet::GetRead(j);
    row.Id = id;
    row.Sequence = sequence;
    row.IpdCodes = ipdCodes;
    row.PulseWidthCodes = pulseWidthCodes;
    row.Accuracy = accuracy;
    row.ContextFlags = contextFlags;
    row.Snr = snr;
    row.Chemistry = chemistry;
}

ReadView DataSet::GetRead(const size_t i)
{
    return ReadView{readIds_[i],   readSequences_[i], ipdCodes_[i], pulseWidthCodes_[i],
                    accuracies_[i], contextFlags_[i],  snrs_[i],     chemistries_[i]};
}

ConstReadView DataSet::GetRead(const size_t i) const
{
    return ConstReadView{readIds_[i],   readSequences_[i], ipdCodes_[i], pulseWidthCodes_[i],
                         accuracies_[i], contextFlags_[i],  snrs_[i],     chemistries_[i]};
}

Data::ReadId DataSet::ReadId(const size_t i) const { return readIds_[i]; }

Data::SNR DataSet::Snr(const size_t i) const { return snrs_[i]; }

std::string DataSet::Chemistry(const size_t i) const { return chemistries_[i]; }

const std::vector<uint8_t>& DataSet::Ipd(const size_t i) const { return ipdCodes_.at(i); }

const std::vector<uint8_t>& DataSet::PulseWidth(const size_t i) const
{
    return pulseWidthCodes_.at(i);
}

bool DataSet::HasBothBarcodes(const size_t i) const
{
    return (contextFlags_[i] & BothBarcodes) == BothBarcodes;
}

bool DataSet::IsFullLength(const size_t i) const
{
    // With sample barcodes, a read is full length when both barcode flags are set; otherwise both
    // adapter flags are needed.
    if (SampleBarcodes()) return DataSet::HasBothBarcodes(i);
    return (contextFlags_[i] & BothAdapters) == BothAdapters;
}

size_t DataSet::Size() const { return readSequences_.size(); }

std::vector<std::string> DataSet::FullLengthSequences(const size_t limit) const
{
    std::vector<std::string> sequences;
    for (size_t i = 0; i < readSequences_.size() && sequences.size() < limit; ++i) {
        if (DataSet::HasBothBarcodes(i)) sequences.push_back(readSequences_[i]);
    }
    return sequences;
}

std::deque<size_t> DataSet::FullLengthFirstOrder() const
{
    std::deque<size_t> order;
    for (size_t i = 0; i < readSequences_.size(); ++i) {
        // push_front reverses the full-length rows. For rows 0 to 3 where rows 1 and 3 are full
        // length, the order is 3, 1, 0, 2.
        if (DataSet::HasBothBarcodes(i))
            order.push_front(i);
        else
            order.push_back(i);
    }
    return order;
}

std::vector<std::string> DataSet::Sequences(const size_t count, const bool preferFullLength) const
{
    const std::deque<size_t> order = FullLengthFirstOrder();
    std::vector<std::string> sequences;
    sequences.reserve(count);
    for (size_t k = 0; k < count; ++k)
        sequences.push_back(readSequences_.at(preferFullLength ? order.at(k) : k));
    return sequences;
}

}  // namespace Tarsel
}  // namespace Quorin
