/*
 * SetFilter opens one QriIndexedBamReader per distinct file name and keeps in a deque only the
 * readers that yielded a first record, each paired with that record. FetchNext hands out the front
 * pair's record and refills it from the same reader. Because a refilled entry goes back to the
 * front, one file is drained before the next begins.
 */
#include "QriFilterCompositeBamReader.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "quorin/bam/file/BamInput.h"
#include "QriIndexedBamReader.h"

namespace Quorin {
namespace BAM {

QriFilterCompositeBamReader::QriFilterCompositeBamReader(std::vector<std::string> filenames)
    : filenames_{std::move(filenames)}
{}

QriFilterCompositeBamReader::~QriFilterCompositeBamReader() = default;

void QriFilterCompositeBamReader::SetFilter(const QriFilter& filter)
{
    const std::set<std::string> distinctNames{filenames_.begin(), filenames_.end()};

    // The queue is built in locals and assigned only at the end, so a throw leaves the previous
    // queue_ and numReads_ in place.
    std::deque<QueuedReader> queue;
    std::vector<std::string> missingIndexes;
    uint32_t numReads = 0;
    for (const auto& name : distinctNames) {
        BamInput input{name};
        if (!input.QriFileExists()) {
            missingIndexes.push_back(name);
            continue;
        }
        auto reader = std::make_unique<QriIndexedBamReader>(filter, std::move(input));
        const uint32_t selected = reader->NumReads();
        BamRecord first;
        if (reader->GetNext(first)) {
            // Files with no selected record add nothing: with counts 3, 0 and 2, numReads becomes
            // 5 and the queue holds two readers.
            numReads += selected;
            queue.push_back({std::move(reader), std::move(first)});
        }
    }

    if (!missingIndexes.empty()) {
        std::string message =
            "failed to open QriFilterCompositeBamReader because the following files are missing a "
            "QRI file:\n";
        for (const auto& name : missingIndexes)
            message += "  " + name + "\n";
        throw std::runtime_error{message};
    }
    queue_ = std::move(queue);
    numReads_ = numReads;
}

bool QriFilterCompositeBamReader::FetchNext(BamRecord& record)
{
    if (queue_.empty())
        return false;
    QueuedReader entry = std::move(queue_.front());
    queue_.pop_front();
    // The swap hands the record out and gives its old storage to the entry, which GetNext refills;
    // when GetNext fails the entry is dropped along with its reader.
    std::swap(record, entry.record);
    if (entry.reader->GetNext(entry.record))
        queue_.push_front(std::move(entry));
    return true;
}

}  // namespace BAM
}  // namespace Quorin
