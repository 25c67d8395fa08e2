/*
 * Fills the per-read columns of an index one BAM record at a time. Each section's constructor
 * reserves numReads slots in every column. AddRecord turns the record into one row through an
 * internal Derive helper and pushes one value onto each column, so appending only through
 * AddRecord keeps all columns of a section the same length. MappedData also works out deletion and
 * insertion counts from the coordinates it stores.
 */
#include "quorin/bam/index/BarcodeData.h"
#include "quorin/bam/index/BasicData.h"
#include "quorin/bam/index/MappedData.h"
#include "quorin/bam/index/QriReferenceRanges.h"

#include "QriRow.h"

namespace Quorin {
namespace BAM {

BasicData::BasicData(size_t numReads)
{
    rgId.reserve(numReads);
    qStart.reserve(numReads);
    qEnd.reserve(numReads);
    holeNumber.reserve(numReads);
    readQual.reserve(numReads);
    ctxt_flag.reserve(numReads);
    fileOffset.reserve(numReads);
    fileNumber.reserve(numReads);
}

void BasicData::AddRecord(const BamRecord& record, int64_t offset)
{
    const internal::QriBasicRow row = internal::DeriveBasicRow(record, offset);
    rgId.push_back(row.rgId);
    qStart.push_back(row.qStart);
    qEnd.push_back(row.qEnd);
    holeNumber.push_back(row.holeNumber);
    readQual.push_back(row.readQual);
    ctxt_flag.push_back(row.ctxtFlag);
    fileOffset.push_back(row.fileOffset);
    // A single file's rows all belong to file 0. fileNumber is not among the columns listed in
    // QriColumnOrder.h, so it is neither saved nor loaded.
    fileNumber.push_back(0);
}

MappedData::MappedData(size_t numReads)
{
    tId.reserve(numReads);
    tStart.reserve(numReads);
    tEnd.reserve(numReads);
    aStart.reserve(numReads);
    aEnd.reserve(numReads);
    revStrand.reserve(numReads);
    nM.reserve(numReads);
    nMM.reserve(numReads);
    mapQV.reserve(numReads);
}

void MappedData::AddRecord(const BamRecord& record)
{
    const internal::QriMappedRow row = internal::DeriveMappedRow(record);
    tId.push_back(row.tId);
    tStart.push_back(row.tStart);
    tEnd.push_back(row.tEnd);
    aStart.push_back(row.aStart);
    aEnd.push_back(row.aEnd);
    revStrand.push_back(row.revStrand);
    nM.push_back(row.nM);
    nMM.push_back(row.nMM);
    mapQV.push_back(row.mapQV);
}

// at() throws std::out_of_range for a row past the end of any of the six columns read here.
std::pair<uint32_t, uint32_t> MappedData::NumDeletedAndInsertedBasesAt(size_t row) const
{
    const uint32_t queryStart = aStart.at(row);
    const uint32_t queryEnd = aEnd.at(row);
    const uint32_t refStart = tStart.at(row);
    const uint32_t refEnd = tEnd.at(row);
    const uint32_t matches = nM.at(row);
    const uint32_t mismatches = nMM.at(row);
    // Bases not counted as matches or mismatches are taken to be indels. For example, tStart 100,
    // tEnd 150, nM 45 and nMM 2 give 50 - 47 = 3 deleted; aStart 0 and aEnd 52 give 52 - 47 = 5
    // inserted.
    const uint32_t deleted = refEnd - refStart - matches - mismatches;
    const uint32_t inserted = queryEnd - queryStart - matches - mismatches;
    return {deleted, inserted};
}

uint32_t MappedData::NumDeletedBasesAt(size_t row) const
{
    return NumDeletedAndInsertedBasesAt(row).first;
}

uint32_t MappedData::NumInsertedBasesAt(size_t row) const
{
    return NumDeletedAndInsertedBasesAt(row).second;
}

BarcodeData::BarcodeData(size_t numReads)
{
    bc_forward.reserve(numReads);
    bc_reverse.reserve(numReads);
    bc_qual.reserve(numReads);
}

void BarcodeData::AddRecord(const BamRecord& record)
{
    const internal::QriBarcodeRow row = internal::DeriveBarcodeRow(record, true);
    bc_forward.push_back(row.forward);
    bc_reverse.push_back(row.reverse);
    bc_qual.push_back(row.quality);
}

// Only reserves space; the range entries are added elsewhere.
QriReferenceRanges::QriReferenceRanges(size_t numReferences) { ranges.reserve(numReferences); }

}  // namespace BAM
}  // namespace Quorin
