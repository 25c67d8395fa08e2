#pragma once

// Reads from one BAM file only the records that a read filter selects.
//
// The reader loads the file's read index (the BAM file name + ".qri"), tests
// its own copy of the filter once on every index row, joins the accepted rows
// into blocks of consecutive records and then reads the blocks in file order,
// seeking once at the start of each block; records outside the blocks are
// never decoded. Records are read with BamReader::GetNext.
//
// An index that does not match its BAM file never drops reads silently: a
// file that ends inside a block fails as a truncated file, and blocks whose
// offsets lie before the first record or out of file order are refused when
// the filter is set ("read index does not match BAM file: <name>").

#include <cstdint>
#include <memory>
#include <string>

#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/file/BamReader.h>
#include <quorin/bam/filter/QriFilter.h>

namespace Quorin {
namespace BAM {

class QriIndexData;

namespace internal {
class QriIndexedBamReaderPrivate;
}

class QriIndexedBamReader : public BamReader
{
public:
    // Without a filter the reader yields nothing until SetFilter is called.
    explicit QriIndexedBamReader(BamInput input);
    explicit QriIndexedBamReader(std::string filename);
    QriIndexedBamReader(const QriFilter& filter, BamInput input);
    QriIndexedBamReader(const QriFilter& filter, std::string filename);

    ~QriIndexedBamReader() override;

    // Takes a copy of `filter`, selects the rows it accepts and starts reading
    // over from the first of them. A failing test leaves the reader with no
    // blocks (it yields nothing) and passes the error on.
    QriIndexedBamReader& SetFilter(const QriFilter& filter);

    const QriFilter& Filter() const;
    const QriIndexData& Index() const;

    // The number of index rows the current filter accepted.
    uint32_t NumReads() const;

protected:
    int ReadRawData(BGZF* bgzf, bam1_t* record) override;

private:
    std::unique_ptr<internal::QriIndexedBamReaderPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
