#pragma once

// The records of several BAM files that pass a read filter, read through the
// files' read indexes, file after file.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <quorin/bam/file/BamReader.h>
#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/filter/QriFilter.h>

namespace Quorin {
namespace BAM {

class QriFilterCompositeBamReader
{
public:
    // `filenames` may list a file more than once; each is read once.
    explicit QriFilterCompositeBamReader(std::vector<std::string> filenames);
    ~QriFilterCompositeBamReader();

    QriFilterCompositeBamReader(const QriFilterCompositeBamReader&) = delete;
    QriFilterCompositeBamReader& operator=(const QriFilterCompositeBamReader&) = delete;

    // Opens one indexed reader per distinct file, in ascending name order,
    // each with its own copy of `filter`, and reads its first selected
    // record; files without selected records are closed again. Throws
    // std::runtime_error "failed to open QriFilterCompositeBamReader because
    // the following files are missing a QRI file:\n" followed by "  <name>\n"
    // for every file without a read index, and the errors of opening the
    // files, loading their indexes and testing the filter.
    void SetFilter(const QriFilter& filter);

    // Moves the next record into `record`; false, leaving `record` alone,
    // when every file is exhausted. A file is closed as soon as its last
    // selected record has been handed out.
    bool FetchNext(BamRecord& record);

    // The number of records the reader hands out when no read fails.
    uint32_t NumReads() const { return numReads_; }

private:
    struct QueuedReader
    {
        std::unique_ptr<BamReader> reader;
        BamRecord record;
    };

    std::deque<QueuedReader> queue_;
    std::vector<std::string> filenames_;
    uint32_t numReads_ = 0;
};

}  // namespace BAM
}  // namespace Quorin
