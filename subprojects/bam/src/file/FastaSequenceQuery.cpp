/*
 * Yields every sequence of every FASTA file in a dataset, one file after another. Each file is
 * opened up front as a FastaReader, and a ReaderQueue drains them in order.
 */
#include "quorin/bam/file/FastaSequenceQuery.h"


#include "quorin/bam/dataset/DataSetDocument.h"
#include "quorin/bam/file/FastaReader.h"

#include "ReaderQueue.h"

namespace Quorin {
namespace BAM {
namespace internal {

class FastaSequenceQueryPrivate
{
public:
    ReaderQueue<FastaReader> readers;
};

}  // namespace internal

FastaSequenceQuery::FastaSequenceQuery(const DataSetDocument& dataset)
    : d_{std::make_unique<internal::FastaSequenceQueryPrivate>()}
{
    // A path that cannot be opened throws here, at construction.
    for (const std::string& path : dataset.ResolvedFastaFiles())
        d_->readers.Add(std::make_unique<FastaReader>(path));
}

FastaSequenceQuery::~FastaSequenceQuery() = default;

bool FastaSequenceQuery::FetchNext(FastaSequence& record)
{
    return d_->readers.Next(record, [](FastaReader& reader, FastaSequence& r) { return reader.FetchNext(r); });
}

}  // namespace BAM
}  // namespace Quorin
