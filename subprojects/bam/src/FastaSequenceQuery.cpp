/*
 * Streams FASTA records from every FASTA file a dataset resolves to. A reader is opened for each
 * file at construction, and the files are read in the order the dataset lists them.
 */
#include "quorin/bam/FastaSequenceQuery.h"

#include <deque>

#include "quorin/bam/DataSetDocument.h"
#include "quorin/bam/FastaReader.h"

namespace Quorin {
namespace BAM {
namespace internal {

class FastaSequenceQueryPrivate
{
public:
    std::deque<std::unique_ptr<FastaReader>> readers;
};

}  // namespace internal

FastaSequenceQuery::FastaSequenceQuery(const DataSetDocument& dataset)
    : d_{std::make_unique<internal::FastaSequenceQueryPrivate>()}
{
    for (const std::string& path : dataset.ResolvedFastaFiles())
        d_->readers.push_back(std::make_unique<FastaReader>(path));
}

FastaSequenceQuery::~FastaSequenceQuery() = default;

bool FastaSequenceQuery::FetchNext(FastaSequence& record)
{
    // An exhausted reader is dropped from the front, so records come file by file. Once all
    // readers are gone, every later call returns false.
    while (!d_->readers.empty()) {
        if (d_->readers.front()->FetchNext(record)) return true;
        d_->readers.pop_front();
    }
    return false;
}

}  // namespace BAM
}  // namespace Quorin
