/*
 * Opens a BAM file once to validate it and capture what later readers need: Open checks the
 * format, checks the trailing EOF block, converts the header and records where the first record
 * starts, then closes the file. A BamInput holds only that captured data. Copying reopens and
 * revalidates the file. Moving leaves the source empty, so every accessor on it throws
 * std::logic_error through Data(). Index helpers name .qri and .bai files by appending a suffix
 * and judge freshness by modification time.
 */
#include "quorin/bam/file/BamInput.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>
#include <htslib/sam.h>

#include "BamInputPrivate.h"
#include "FileOps.h"

namespace Quorin {
namespace BAM {

// Value -1 means unset and is passed to htslib as log level 0 (off); any other value is cast
// straight to htsLogLevel on each Open.
int HtsVerbositySetting = -1;

namespace {

// Deleter so that hts_close runs on every exit from OpenBam and Open, including the throws that
// follow a successful open.
struct HtsFileCloser
{
    void operator()(htsFile* file) const noexcept { hts_close(file); }
};
using HtsFilePtr = std::unique_ptr<htsFile, HtsFileCloser>;

struct HeaderDestroyer
{
    void operator()(bam_hdr_t* header) const noexcept { bam_hdr_destroy(header); }
};

// Opens the file and makes sure it is BAM. The format is checked before the
// BGZF stream so that a plain-text SAM file is reported as not being BAM.
HtsFilePtr OpenBam(const std::string& filename)
{
    HtsFilePtr file{hts_open(filename.c_str(), "rb")};
    if (!file) throw std::runtime_error{"could not open BAM file: " + filename};
    if (hts_get_format(file.get())->format != bam)
        throw std::runtime_error{"expected BAM, unknown format"};
    // The fp.bgzf union member is only trusted once is_bgzf confirms it is the active one.
    if (!file->is_bgzf || file->fp.bgzf == nullptr)
        throw std::runtime_error{"could not open BAM file: " + filename};
    return file;
}

std::unique_ptr<internal::BamInputPrivate> Open(std::string filename)
{
    auto d = std::make_unique<internal::BamInputPrivate>();
    d->filename = std::move(filename);

    hts_set_log_level(static_cast<htsLogLevel>(HtsVerbositySetting == -1 ? 0 : HtsVerbositySetting));

    const HtsFilePtr file = OpenBam(d->filename);
    BGZF* const stream = file->fp.bgzf;

    // 2 means the stream cannot seek (a pipe): nothing to check there.
    const int eof = bgzf_check_EOF(stream);
    // Only a result of 1 (block present) or 2 lets the open go on.
    if (eof == 0) throw std::runtime_error{d->filename + " : is missing EOF block\n"};
    if (eof < 0) throw std::runtime_error{d->filename + " : unknown error while checking EOF block\n"};

    const std::unique_ptr<bam_hdr_t, HeaderDestroyer> header{sam_hdr_read(file.get())};
    d->header = BamHeader::FromHtslib(header.get());
    // Reading the header leaves the stream at the first record; BamReader seeks to this virtual
    // offset before its first read.
    d->firstRecordOffset = bgzf_tell(stream);
    // The htsFile closes here as `file` leaves scope; only the filename, header and offset live
    // on.
    return d;
}

}  // namespace

BamInput::BamInput(std::string filename) : d_{Open(std::move(filename))} {}

BamInput::BamInput(const BamInput& other) : d_{Open(other.Filename())} {}

BamInput& BamInput::operator=(const BamInput& other)
{
    // Open runs before the assignment, so a throw leaves this input as it was.
    if (this != &other) d_ = Open(other.Filename());
    return *this;
}

BamInput::BamInput(BamInput&& other) noexcept = default;
BamInput& BamInput::operator=(BamInput&& other) noexcept = default;
BamInput::~BamInput() = default;

const internal::BamInputPrivate& BamInput::Data() const
{
    if (!d_) throw std::logic_error{"[Quorin::BAM::BamInput] use of an input that was moved from"};
    return *d_;
}

const std::string& BamInput::Filename() const { return Data().filename; }
const BamHeader& BamInput::Header() const { return Data().header; }
int64_t BamInput::FirstRecordOffset() const { return Data().firstRecordOffset; }
bool BamInput::IsQuorinBam() const { return !Header().QuorinBamVersion().empty(); }

bool BamInput::HasReference(const std::string& name) const { return Header().HasSequence(name); }

int32_t BamInput::ReferenceId(const std::string& name) const { return Header().SequenceId(name); }

std::string BamInput::ReferenceName(int32_t id) const { return Header().Sequence(id).Name(); }

uint32_t BamInput::ReferenceLength(int32_t id) const
{
    // The header keeps lengths as text; std::stoul throws std::invalid_argument when it holds no
    // number.
    return static_cast<uint32_t>(std::stoul(Header().Sequence(id).Length()));
}

uint32_t BamInput::ReferenceLength(const std::string& name) const
{
    return ReferenceLength(ReferenceId(name));
}

std::string BamInput::QriFilename() const { return Filename() + ".qri"; }

bool BamInput::QriFileExists() const { return FileOps::PathExists(QriFilename().c_str()); }

// Equal whole-second times count as fresh; a missing index makes ModificationTime throw rather
// than return false.
bool BamInput::QriFileIsFresh() const
{
    return FileOps::ModificationTime(Filename().c_str()) <=
           FileOps::ModificationTime(QriFilename().c_str());
}

void BamInput::MakeQriFileIfMissing() const
{
    if (!QriFileExists()) CreateQriFile();
}

std::string BamInput::BaiFilename() const { return Filename() + ".bai"; }

bool BamInput::BaiFileExists() const { return FileOps::PathExists(BaiFilename().c_str()); }

bool BamInput::BaiFileIsFresh() const
{
    return FileOps::ModificationTime(Filename().c_str()) <=
           FileOps::ModificationTime(BaiFilename().c_str());
}

void BamInput::CreateBaiFile() const
{
    // A min_shift of 0 makes htslib build a BAI index rather than CSI.
    if (sam_index_build(Filename().c_str(), 0) != 0)
        throw std::runtime_error{"could not build BAI index"};
}

void BamInput::MakeBaiFileIfMissing() const
{
    if (!BaiFileExists()) CreateBaiFile();
}

bool BamInput::HasEofBlock() const
{
    if (Filename() == "-") return false;
    const HtsFilePtr file = OpenBam(Filename());
    // The file is reopened on each call; an unseekable stream (2) or a check error counts as no
    // EOF block.
    return bgzf_check_EOF(file->fp.bgzf) == 1;
}

}  // namespace BAM
}  // namespace Quorin
