#pragma once

#include <deque>
#include <memory>
#include <utility>

namespace Quorin {
namespace BAM {
namespace internal {

// The per-file readers of a query, in the dataset's file order. The front
// reader is read until it is exhausted; it is then released, which closes its
// file, and the next one takes over.
template <class Reader>
class ReaderQueue
{
public:
    void Add(std::unique_ptr<Reader> reader) { readers_.push_back(std::move(reader)); }

    // `fetch(reader, record)` reads one record from a reader: true when it
    // placed one in `record`, false at the reader's end.
    template <class Record, class Fetch>
    bool Next(Record& record, Fetch fetch)
    {
        while (!readers_.empty()) {
            if (fetch(*readers_.front(), record)) return true;
            readers_.pop_front();
        }
        return false;
    }

private:
    std::deque<std::unique_ptr<Reader>> readers_;
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
