#include "quorin/bam/file/BamReader.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include <htslib/bgzf.h>
#include <htslib/hts.h>

#include "file/BoundedRecordRead.h"
#include "record/BamRecordSupport.h"

namespace Quorin {
namespace BAM {
namespace internal {

struct HtsFileCloser
{
    void operator()(htsFile* file) const
    {
        if (file)
            hts_close(file);
    }
};

class BamReaderPrivate
{
public:
    explicit BamReaderPrivate(BamInput input) : input_{std::move(input)}
    {
        file_.reset(hts_open(input_.Filename().c_str(), "rb"));
        if (!file_)
            throw std::runtime_error{"could not open BAM file for reading"};
        // The file may have been replaced since the input checked it.
        if (file_->format.format != bam || file_->format.compression != bgzf ||
            !file_->is_bgzf || !file_->fp.bgzf)
            throw std::runtime_error{"expected BAM, unknown format"};
    }

    // Only once the stream stands where reading starts: htslib's reading
    // thread begins at once, and a seek that meets it after it has failed on
    // a damaged block can wait for it forever.
    void StartDecompressionThreads(size_t decompressionThreads)
    {
        if (decompressionThreads > 1) {
            const int threads = static_cast<int>(std::min<size_t>(decompressionThreads, 256));
            bgzf_mt(file_->fp.bgzf, threads, 256);  // on failure the file reads as before
        }
    }

    // Member order gives the destruction order: the input first, the handle
    // second.
    std::unique_ptr<htsFile, HtsFileCloser> file_;
    BamInput input_;
};

}  // namespace internal

namespace {

std::string ReadFailureReason(int result)
{
    switch (result) {
        case -2:
            return "probably truncated";
        case -3:
            return "could not read BAM record's' core data";
        case -4:
            return "could not read BAM record's' variable-length data";
        default:
            return "unknown reason " + std::to_string(result);
    }
}

}  // namespace

BamReader::BamReader(std::string filename) : BamReader{BamInput{std::move(filename)}} {}

BamReader::BamReader(BamInput input) : BamReader{std::move(input), 1} {}

BamReader::BamReader(BamInput input, size_t decompressionThreads)
    : d_{std::make_unique<internal::BamReaderPrivate>(std::move(input))}
{
    VirtualSeek(d_->input_.FirstRecordOffset());
    d_->StartDecompressionThreads(decompressionThreads);
}

BamReader::~BamReader() = default;

bool BamReader::GetNext(BamRecord& record)
{
    BamRecordImpl& impl = record.Impl();
    if (!impl.RawData())
        impl = BamRecordImpl{};  // a moved-from record gets a fresh buffer
    bam1_t* raw = internal::RawRecord(impl);

    // htslib clears the data length before it looks for the next record; keep
    // the record as it was when the file has ended.
    const int previousDataLength = raw->l_data;
    const int result = ReadRawData(Bgzf(), raw);
    if (result >= 0) {
        impl.RebuildTagOffsets();
        record.SetHeader(Header());
        record.ResetCachedPositions();
        return true;
    }
    if (result == -1) {
        raw->l_data = previousDataLength;
        return false;
    }
    throw std::runtime_error{"corrupted BAM file: " + ReadFailureReason(result) + " (" +
                             Filename() + ")"};
}

void BamReader::VirtualSeek(int64_t virtualOffset)
{
    if (bgzf_seek(Bgzf(), virtualOffset, SEEK_SET) != 0)
        throw std::runtime_error{"Failed to seek in BAM file"};
}

int64_t BamReader::VirtualTell() const { return bgzf_tell(Bgzf()); }

const BamInput& BamReader::File() const { return d_->input_; }

const std::string& BamReader::Filename() const { return d_->input_.Filename(); }

const BamHeader& BamReader::Header() const { return d_->input_.Header(); }

BGZF* BamReader::Bgzf() const { return d_->file_->fp.bgzf; }

int BamReader::ReadRawData(BGZF* bgzf, bam1_t* record)
{
    return internal::ReadRecordBounded(bgzf, record);
}

}  // namespace BAM
}  // namespace Quorin
