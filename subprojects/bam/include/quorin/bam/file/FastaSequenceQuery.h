#pragma once

#include <memory>

#include "quorin/bam/file/FastaSequence.h"
#include "quorin/bam/file/QueryBase.h"

namespace Quorin {
namespace BAM {

class DataSetDocument;

namespace internal {
class FastaSequenceQueryPrivate;
}

/// Every record of every FASTA file of a dataset: file after file in the
/// dataset's order, records in file order. All files are opened at
/// construction; each is closed as soon as it is exhausted.
class FastaSequenceQuery : public internal::QueryBase<FastaSequence>
{
public:
    /// Throws the FastaReader's opening error for a file that cannot be read.
    explicit FastaSequenceQuery(const DataSetDocument& dataset);
    ~FastaSequenceQuery() override;

    bool FetchNext(FastaSequence& record) override;

private:
    std::unique_ptr<internal::FastaSequenceQueryPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
