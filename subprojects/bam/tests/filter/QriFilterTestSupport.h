#pragma once

// Helpers of the read-filter and indexed-reader tests: read indexes built
// row by row in memory, and BAM files made from SAM text with samtools.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "quorin/bam/index/QriIndexData.h"

#include "support/TestSupport.h"

namespace QriFilterTest {

using BamTest::RuntimeMessage;

// The values of one index row; unset fields get neutral values.
struct Row
{
    int32_t rgId = 0;
    int32_t qStart = 0;
    int32_t qEnd = 0;
    int32_t holeNumber = 0;
    float readQual = 0.0f;
    uint8_t ctxt = 0;
    int32_t tId = -1;
    uint32_t tStart = 0;
    uint32_t tEnd = 0;
    uint32_t aStart = 0;
    uint32_t aEnd = 0;
    uint32_t nM = 0;
    uint32_t nMM = 0;
    int16_t bcForward = -1;
    int16_t bcReverse = -1;
    int8_t bcQual = -1;
};

// An index of all three sections holding `rows`.
inline Quorin::BAM::QriIndexData MakeIndex(const std::vector<Row>& rows)
{
    Quorin::BAM::QriIndexData index;
    index.numReads = static_cast<uint32_t>(rows.size());
    auto& basic = index.basicData;
    auto& mapped = index.mappedData;
    auto& barcodes = index.barcodeData;
    for (const Row& r : rows) {
        basic.rgId.push_back(r.rgId);
        basic.qStart.push_back(r.qStart);
        basic.qEnd.push_back(r.qEnd);
        basic.holeNumber.push_back(r.holeNumber);
        basic.readQual.push_back(r.readQual);
        basic.ctxt_flag.push_back(r.ctxt);
        basic.fileOffset.push_back(0);
        mapped.tId.push_back(r.tId);
        mapped.tStart.push_back(r.tStart);
        mapped.tEnd.push_back(r.tEnd);
        mapped.aStart.push_back(r.aStart);
        mapped.aEnd.push_back(r.aEnd);
        mapped.revStrand.push_back(0);
        mapped.nM.push_back(r.nM);
        mapped.nMM.push_back(r.nMM);
        mapped.mapQV.push_back(255);
        barcodes.bc_forward.push_back(r.bcForward);
        barcodes.bc_reverse.push_back(r.bcReverse);
        barcodes.bc_qual.push_back(r.bcQual);
    }
    return index;
}

// The rows of `index` that `filter` accepts, as a string of 0s and 1s.
template <typename Filter>
std::string Verdicts(const Filter& filter, const Quorin::BAM::QriIndexData& index)
{
    std::string verdicts;
    for (size_t row = 0; row < index.numReads; ++row)
        verdicts += filter.Accepts(index, row) ? '1' : '0';
    return verdicts;
}

// Writes `sam` under `dir` and converts it to `dir/<stem>.bam` with samtools.
inline std::string MakeBam(const std::string& dir, const std::string& stem, const std::string& sam)
{
    const std::string samPath = dir + "/" + stem + ".sam";
    const std::string bamPath = dir + "/" + stem + ".bam";
    std::ofstream{samPath} << sam;
    const std::string command = "samtools view -b -o '" + bamPath + "' '" + samPath + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error{"samtools failed: " + command};
    return bamPath;
}

}  // namespace QriFilterTest
