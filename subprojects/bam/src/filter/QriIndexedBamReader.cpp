/*
 * Reads only the index-selected records of one BAM file. Select tests the filter on each index
 * row, groups accepted rows into runs of consecutive rows and stores each run's starting file
 * offset. ReadNext, reached through ReadRawData for each record, seeks to a run's offset when
 * starting it and then reads sequentially until the run is used up. Calling SetFilter again
 * replaces the selection and restarts from its first run.
 */
#include "QriIndexedBamReader.h"

#include <deque>
#include <stdexcept>
#include <utility>
#include <vector>

#include "quorin/bam/index/QriIndexData.h"

namespace Quorin {
namespace BAM {
namespace internal {

// A run of numRecords consecutive index rows starting at firstRow; virtualOffset is the BGZF
// virtual offset of the run's first record, taken from the index.
struct QriReadBlock
{
    uint64_t firstRow;
    uint64_t numRecords;
    int64_t virtualOffset;
};

class QriIndexedBamReaderPrivate
{
public:
    explicit QriIndexedBamReaderPrivate(std::string indexName) : index_{std::move(indexName)} {}

    // Replaces the filter and the blocks; `firstRecordOffset` is where the
    // BAM file's records begin.
    void Select(const QriFilter& filter, int64_t firstRecordOffset, const std::string& bamName)
    {
        filter_ = filter;
        blocks_.clear();
        readFromFront_ = 0;
        numAccepted_ = 0;

        const uint32_t numRows = index_.numReads;
        if (numRows == 0)
            return;

        std::deque<QriReadBlock> blocks;
        // A filter with no members accepts every row, so the rows are not tested and one block
        // covers them all: 1000 rows give {0, 1000}.
        if (filter_.NumMembers() == 0) {
            numAccepted_ = numRows;
            blocks.push_back({0, numRows, 0});
        } else {
            std::vector<uint64_t> accepted;
            accepted.reserve(numRows);
            for (uint64_t row = 0; row < numRows; ++row) {
                if (filter_.Accepts(index_, row)) {
                    accepted.push_back(row);
                    ++numAccepted_;
                }
            }
            // Accepted rows ascend, so each row either extends the last block or starts a new one:
            // rows 3, 4, 5 and 9 give blocks {3, 3} and {9, 1}.
            for (const uint64_t row : accepted) {
                if (!blocks.empty() && blocks.back().firstRow + blocks.back().numRecords == row)
                    ++blocks.back().numRecords;
                else
                    blocks.push_back({row, 1, 0});
            }
        }

        // Every record of a block must lie after the header and after the
        // records of the block before it; anything else means the index
        // belongs to another version of the file.
        int64_t previousOffset = -1;
        for (auto& block : blocks) {
            block.virtualOffset = index_.basicData.fileOffset.at(block.firstRow);
            if (block.virtualOffset < firstRecordOffset || block.virtualOffset <= previousOffset)
                throw std::runtime_error{"read index does not match BAM file: " + bamName};
            previousOffset = block.virtualOffset;
        }
        blocks_ = std::move(blocks);
    }

    int ReadNext(BGZF* bgzf, bam1_t* record)
    {
        // Returning -1, bam_read1's end-of-file code, ends the selection once all blocks are read.
        if (blocks_.empty())
            return -1;
        const QriReadBlock& front = blocks_.front();
        // Seeking only before a block's first record is enough, because the rest of the block
        // follows it directly in the file.
        if (readFromFront_ == 0 && bgzf_seek(bgzf, front.virtualOffset, SEEK_SET) == -1)
            throw std::runtime_error{"could not seek in BAM file"};

        int result = bam_read1(bgzf, record);
        // The index expects a record here: an early end of the file is a
        // truncated file, not the end of the selection.
        if (result == -1)
            result = -2;
        // After the block's last record, the next call starts the following block with a seek.
        if (++readFromFront_ == front.numRecords) {
            blocks_.pop_front();
            readFromFront_ = 0;
        }
        return result;
    }

    QriFilter filter_;
    QriIndexData index_;
    std::deque<QriReadBlock> blocks_;
    // Records already read from the front block; 0 means its seek is still pending.
    uint64_t readFromFront_ = 0;
    uint32_t numAccepted_ = 0;
};

}  // namespace internal

// File() is usable here because the BamReader base is constructed before d_; the index is built
// from the read index name it returns.
QriIndexedBamReader::QriIndexedBamReader(BamInput input)
    : BamReader{std::move(input)},
      d_{std::make_unique<internal::QriIndexedBamReaderPrivate>(File().QriFilename())}
{}

QriIndexedBamReader::QriIndexedBamReader(std::string filename)
    : QriIndexedBamReader{BamInput{std::move(filename)}}
{}

QriIndexedBamReader::QriIndexedBamReader(const QriFilter& filter, BamInput input)
    : QriIndexedBamReader{std::move(input)}
{
    SetFilter(filter);
}

QriIndexedBamReader::QriIndexedBamReader(const QriFilter& filter, std::string filename)
    : QriIndexedBamReader{filter, BamInput{std::move(filename)}}
{}

QriIndexedBamReader::~QriIndexedBamReader() = default;

QriIndexedBamReader& QriIndexedBamReader::SetFilter(const QriFilter& filter)
{
    d_->Select(filter, File().FirstRecordOffset(), Filename());
    return *this;
}

const QriFilter& QriIndexedBamReader::Filter() const { return d_->filter_; }

const QriIndexData& QriIndexedBamReader::Index() const { return d_->index_; }

uint32_t QriIndexedBamReader::NumReads() const { return d_->numAccepted_; }

int QriIndexedBamReader::ReadRawData(BGZF* bgzf, bam1_t* record)
{
    return d_->ReadNext(bgzf, record);
}

}  // namespace BAM
}  // namespace Quorin
