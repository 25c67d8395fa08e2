#pragma once

#include <deque>
#include <string>
#include <vector>

#include "AbstractDataSet.h"

namespace Quorin {
namespace Tarsel {

// A read set that stores its reads column by column, one row per read, in a
// reservoir of MaxReads rows: once full, each further read replaces a random
// row or is dropped (Algorithm R with the fill's generator). Every read
// offered, kept or not, is listed in PassedReadIds.
class DataSet : public AbstractDataSet
{
public:
    DataSet(const CLI::Results& results, uint64_t maxReads,
            const std::optional<BarcodePair>& barcodes, std::string name = "All");
    DataSet(const DataSet&) = default;
    DataSet(DataSet&&) = default;
    DataSet& operator=(const DataSet&) = default;
    DataSet& operator=(DataSet&&) = default;
    ~DataSet() override;

    void AddRead(const Data::ReadId& id, const std::string& sequence,
                 const std::vector<uint8_t>& ipdCodes, const std::vector<uint8_t>& pulseWidthCodes,
                 float accuracy, uint8_t contextFlags, Data::SNR snr, const std::string& chemistry,
                 RandomNumberGenerator& rng, size_t numPassed) override;

    // Row operations do not check the index, except Ipd and PulseWidth.
    ReadView GetRead(size_t index) override;
    ConstReadView GetRead(size_t index) const override;
    Data::ReadId ReadId(size_t index) const override;
    Data::SNR Snr(size_t index) const override;
    std::string Chemistry(size_t index) const override;
    const std::vector<uint8_t>& Ipd(size_t index) const override;
    const std::vector<uint8_t>& PulseWidth(size_t index) const override;
    bool HasBothBarcodes(size_t index) const override;
    bool IsFullLength(size_t index) const override;
    size_t Size() const override;

    const std::string& Name() const { return name_; }
    const std::vector<std::string>& ReadSequences() const { return readSequences_; }
    const std::vector<Data::ReadId>& PassedReadIds() const { return passedReadIds_; }

    // The sequences of the first `limit` rows with both barcode flanks, in
    // row order.
    std::vector<std::string> FullLengthSequences(size_t limit) const;
    // Rows with both barcode flanks first (the last stored first), then the
    // others in row order.
    std::deque<size_t> FullLengthFirstOrder() const;
    // `count` sequences (count <= Size): the first rows of FullLengthFirstOrder
    // with preferFullLength, else rows 0 to count - 1.
    std::vector<std::string> Sequences(size_t count, bool preferFullLength) const;

private:
    std::string name_;
    std::vector<std::string> readSequences_;
    std::vector<Data::ReadId> readIds_;
    std::vector<float> accuracies_;
    std::vector<uint8_t> contextFlags_;
    std::vector<Data::SNR> snrs_;
    std::vector<std::string> chemistries_;
    std::vector<std::vector<uint8_t>> ipdCodes_;
    std::vector<std::vector<uint8_t>> pulseWidthCodes_;
    std::vector<Data::ReadId> passedReadIds_;
};

}  // namespace Tarsel
}  // namespace Quorin
