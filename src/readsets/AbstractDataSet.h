#pragma once

// Read sets, the first stage: takes the input's subreads (BAM files, or their
// read indexes), the filter options, one barcode pair and the run's guides;
// gives one sample's filtered, sampled reads in sub-sets. Called by run/.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quorin/cli/Results.h>
#include <quorin/data/ReadId.h>
#include <quorin/data/SNR.h>

#include "BarcodePair.h"
#include "RandomNumberGenerator.h"
#include "ReadView.h"

namespace Quorin {
namespace BAM {
class BamRecord;
class DataSetDocument;
}  // namespace BAM

namespace Tarsel {

namespace internal {
struct FillState;
}

// The reads of one sample (one barcode pair, or every read of unbarcoded
// data) after filtering and sampling, with the filter settings that chose
// them. Concrete sets store reads column by column (DataSet) or spread them
// over sub-sets (ComplexDataSet); every set is filled once through Fill and
// only read afterwards.
class AbstractDataSet
{
public:
    // Reads the filter options from `results` and loads the whitelist file
    // (text, one id a line, or FASTA, the record names as ids); `maxReads` is
    // the reservoir capacity. An option of the wrong JSON type and an invalid
    // whitelist id throw.
    AbstractDataSet(const CLI::Results& results, uint64_t maxReads,
                    const std::optional<BarcodePair>& barcodes);
    AbstractDataSet(const AbstractDataSet&) = default;
    AbstractDataSet(AbstractDataSet&&) = default;
    AbstractDataSet& operator=(const AbstractDataSet&) = default;
    AbstractDataSet& operator=(AbstractDataSet&&) = default;
    virtual ~AbstractDataSet();

    // Collects the sample's subreads from the input, record by record or,
    // with fastIndexing, through the read index of every BAM file.
    virtual void Fill(const BAM::DataSetDocument& document, bool fastIndexing);

    // Offers one accepted read; numPassed counts the reads the fill has
    // accepted so far, this one included.
    virtual void AddRead(const Data::ReadId& id, const std::string& sequence,
                         const std::vector<uint8_t>& ipdCodes,
                         const std::vector<uint8_t>& pulseWidthCodes, float accuracy,
                         uint8_t contextFlags, Data::SNR snr, const std::string& chemistry,
                         RandomNumberGenerator& rng, size_t numPassed) = 0;

    virtual ReadView GetRead(size_t index) = 0;
    virtual ConstReadView GetRead(size_t index) const = 0;
    virtual Data::ReadId ReadId(size_t index) const = 0;
    virtual Data::SNR Snr(size_t index) const = 0;
    virtual std::string Chemistry(size_t index) const = 0;
    // std::out_of_range for an index at or beyond Size.
    virtual const std::vector<uint8_t>& Ipd(size_t index) const = 0;
    virtual const std::vector<uint8_t>& PulseWidth(size_t index) const = 0;
    // Both barcode flanks seen (context flags 0xC).
    virtual bool HasBothBarcodes(size_t index) const = 0;
    // Barcoded sets: both barcode flanks; otherwise both adapters (0x3).
    virtual bool IsFullLength(size_t index) const = 0;
    virtual size_t Size() const = 0;

    // The whitelist test of one record: its ZMW id (movie/hole) or its full
    // name must be listed.
    bool IsWhitelisted(const BAM::BamRecord& record) const;

    uint64_t MaxReads() const { return maxReads_; }
    uint32_t MinLength() const { return minLength_; }
    uint32_t MaxLength() const { return maxLength_; }
    float MinReadScore() const { return minReadScore_; }
    float MinSnr() const { return minSnr_; }
    uint64_t MinBarcodeScore() const { return minBarcodeScore_; }
    bool FullLength() const { return fullLength_; }
    int32_t RngSeed() const { return rngSeed_; }
    const std::set<std::string>& Whitelist() const { return whitelist_; }
    bool UseWhitelist() const { return useWhitelist_; }
    const std::optional<BarcodePair>& SampleBarcodes() const { return sampleBarcodes_; }
    // The pair's Name, or "0" for unbarcoded data.
    const std::string& BarcodeName() const { return barcodeName_; }
    // "barcode '<name>', " for barcoded data, else empty; starts the sample's
    // log messages.
    const std::string& LogPrefix() const { return logPrefix_; }

protected:
    // The record-by-record path: every record of every BAM file.
    std::pair<size_t, size_t> InitializeDataSet(const BAM::DataSetDocument& document);
    // The read-index path: the index selects the records; SNR and whitelist
    // are tested here.
    std::pair<size_t, size_t> FastInitializeDataSet(const BAM::DataSetDocument& document);

private:
    void ReadWhiteList(const std::string& path);
    bool PassesSnr(const Data::SNR& snr) const;
    // The row values of a record that passed the filters, offered to
    // AddRead. A record whose sequence holds a byte with no complement (the
    // BAM base '=') is dropped here instead, with a WARN line naming it:
    // every later stage reads both strands. `function` names the fill path
    // in the progress lines.
    void AcceptRecord(const BAM::BamRecord& record, const std::string& sequence,
                      const Data::SNR& snr, uint8_t contextFlags, internal::FillState& state,
                      const char* function);

    uint64_t maxReads_;
    uint32_t minLength_;
    uint32_t maxLength_;
    float minReadScore_;
    float minSnr_;
    uint64_t minBarcodeScore_;
    bool fullLength_;
    int32_t rngSeed_;
    size_t readThreads_;  // decompress the input ahead of the filters
    std::set<std::string> whitelist_;
    std::optional<BarcodePair> sampleBarcodes_;
    std::string barcodeName_;
    std::string logPrefix_;
    bool useWhitelist_ = false;
};

}  // namespace Tarsel
}  // namespace Quorin
