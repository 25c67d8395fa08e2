/*
 * Wraps an htslib bam1_t held through a shared pointer and edits its packed data block in place,
 * where name, CIGAR words, 4-bit sequence, qualities and tags lie one after another. Each edit
 * first derives the part offsets with CheckedLayout, grows the buffer with GrowData, moves the
 * bytes behind the edited part with memmove, then fixes l_data and the matching core length. A map
 * from two-character tag code to the offset of the tag's type byte speeds lookups; offsets count
 * from the start of the tag block, so edits to name, CIGAR or sequence leave it valid, while tag
 * edits rebuild it. With an htslib that cannot store long CIGARs, a CIGAR of more than 65535
 * operations is kept in a CG tag behind a soft-clip/skip placeholder and read back from there.
 */
#include "quorin/bam/record/BamRecordImpl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "TagBlock.h"
#include "HtslibVersion.h"
#include "quorin/bam/record/TagCodec.h"

namespace Quorin {
namespace BAM {

namespace internal {

void HtslibRecordDeleter::operator()(bam1_t* b) const noexcept
{
    // Lets the shared pointer release records through htslib and tolerates an empty pointer.
    if (b) bam_destroy1(b);
}

}  // namespace internal

namespace {

constexpr std::size_t kInitialDataSize = 2048;
constexpr std::size_t kMaxNameLength = 250;
// A BAM CIGAR word keeps the length in its upper 28 bits and the operation in its lower 4.
constexpr uint32_t kMaxCigarLength = (1u << 28) - 1;
// Most operations stored in the core field when htslib cannot handle long CIGARs; longer CIGARs go
// to CG.
constexpr uint32_t kMaxShortCigarOps = 65535;

uint16_t TagCode(const char* name)
{
    // Packs a two-character name into a map key, first character high: "RG" gives ('R' << 8) |
    // 'G'. It reads exactly two bytes, so callers check the length first.
    return static_cast<uint16_t>((static_cast<uint8_t>(name[0]) << 8) | static_cast<uint8_t>(name[1]));
}

std::shared_ptr<bam1_t> MakeRecord(bam1_t* b)
{
    // htslib reports allocation failure with null, turned into bad_alloc here before any owner
    // exists.
    if (!b) throw std::bad_alloc{};
    return std::shared_ptr<bam1_t>(b, internal::HtslibRecordDeleter{});
}

}  // namespace

// Where the parts of the data block start, computed in 64 bits from the core
// fields and checked against the used length.
struct BamRecordImpl::Layout
{
    std::size_t cigar;  // == name length
    // Offset of the packed sequence, after the 4-byte CIGAR words.
    std::size_t seq;
    // Offset of the qualities, one byte per base.
    std::size_t qual;
    std::size_t tags;
    std::size_t end;  // used length
    std::size_t TagLength() const { return end - tags; }
};

// Example: l_qname 8, n_cigar 2, l_qseq 5 gives seq 16, qual 19 (five bases in three bytes) and
// tags 24, so l_data must be at least 24. Sums run in 64 bits so large corrupt counts cannot wrap
// round.
BamRecordImpl::Layout BamRecordImpl::CheckedLayout() const
{
    const bam1_t* b = d_.get();
    const int64_t lqseq = b->core.l_qseq;
    Layout l{};
    l.cigar = b->core.l_qname;
    l.seq = l.cigar + uint64_t{4} * b->core.n_cigar;
    // A negative l_qseq is clamped to 0 only so the sums can be formed; the check below still
    // refuses it.
    l.qual = l.seq + static_cast<uint64_t>((std::max<int64_t>(lqseq, 0) + 1) / 2);
    l.tags = l.qual + static_cast<uint64_t>(std::max<int64_t>(lqseq, 0));
    l.end = b->l_data > 0 ? static_cast<std::size_t>(b->l_data) : 0;
    if (lqseq < 0 || b->l_data < 0 || l.tags > l.end || (l.end > 0 && b->data == nullptr))
        throw std::runtime_error{"corrupt BAM record: its field lengths exceed its data (" +
                                 std::to_string(b->l_data) + " bytes)"};
    return l;
}

BamRecordImpl::BamRecordImpl() { ResetRaw(); }

BamRecordImpl::BamRecordImpl(const BamRecordImpl& other)
    : d_{other.d_ ? MakeRecord(bam_dup1(other.d_.get())) : nullptr}, tagOffsets_{other.tagOffsets_}
{}

BamRecordImpl::BamRecordImpl(BamRecordImpl&& other) noexcept
    : d_{std::move(other.d_)}, tagOffsets_{std::move(other.tagOffsets_)}
{
    // The source is left with no record and an empty map.
    other.tagOffsets_.clear();
}

BamRecordImpl& BamRecordImpl::operator=(const BamRecordImpl& other)
{
    if (this == &other) return *this;
    // Copying from an object with no record empties this one.
    if (!other.d_) {
        d_.reset();
        tagOffsets_.clear();
        return *this;
    }
    // bam_copy1 needs a destination, so a moved-from object gets a fresh record first.
    if (!d_) ResetRaw();
    if (bam_copy1(d_.get(), other.d_.get()) == nullptr) throw std::bad_alloc{};
    tagOffsets_ = other.tagOffsets_;
    return *this;
}

BamRecordImpl& BamRecordImpl::operator=(BamRecordImpl&& other) noexcept
{
    if (this == &other) return *this;
    d_ = std::move(other.d_);
    tagOffsets_ = std::move(other.tagOffsets_);
    other.tagOffsets_.clear();
    return *this;
}

BamRecordImpl::~BamRecordImpl() = default;

void BamRecordImpl::ResetRaw()
{
    // The new record is built fully before it replaces d_, so a failed allocation leaves the old
    // one; the shared pointer's deleter frees the half-built record.
    auto record = MakeRecord(bam_init1());
    bam1_t* b = record.get();
    // calloc zeroes the block, which provides the empty name's NUL bytes.
    b->data = static_cast<uint8_t*>(std::calloc(kInitialDataSize, 1));
    if (!b->data) throw std::bad_alloc{};
    b->m_data = kInitialDataSize;
    b->l_data = 4;  // the empty name: its NUL and three extra NULs
    b->core.tid = -1;
    b->core.pos = -1;
    b->core.bin = 0;
    // 255 is BAM's value for an unavailable mapping quality.
    b->core.qual = 255;
    b->core.l_extranul = 3;
    b->core.flag = BAM_FUNMAP;
    b->core.l_qname = 4;
    b->core.n_cigar = 0;
    b->core.l_qseq = 0;
    b->core.mtid = -1;
    b->core.mpos = -1;
    b->core.isize = 0;
    d_ = std::move(record);
    // An empty map makes the next lookup rescan the tag block.
    tagOffsets_.clear();
}

// ---- core fields -----------------------------------------------------------

BamRecordImpl& BamRecordImpl::SetReferenceId(int32_t id)
{
    d_->core.tid = id;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetPosition(int32_t pos)
{
    d_->core.pos = pos;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetBin(uint16_t bin)
{
    // Stored as given; no bin is derived from position or CIGAR.
    d_->core.bin = bin;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetMapQuality(uint8_t mapQuality)
{
    d_->core.qual = mapQuality;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetFlag(uint16_t flag)
{
    d_->core.flag = flag;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetMapped(bool mapped)
{
    // Only the unmapped bit changes; other flag bits stay.
    if (mapped)
        d_->core.flag &= ~BAM_FUNMAP;
    else
        d_->core.flag |= BAM_FUNMAP;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetReverseStrand(bool reverse)
{
    if (reverse)
        d_->core.flag |= BAM_FREVERSE;
    else
        d_->core.flag &= ~BAM_FREVERSE;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetMateReferenceId(int32_t id)
{
    d_->core.mtid = id;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetMatePosition(int32_t pos)
{
    d_->core.mpos = pos;
    return *this;
}

BamRecordImpl& BamRecordImpl::SetInsertSize(int32_t size)
{
    d_->core.isize = size;
    return *this;
}

// ---- data block --------------------------------------------------------------

void BamRecordImpl::GrowData(std::size_t usedLength)
{
    // Ensures capacity only; l_data is left to the caller. Capacity rises to the next power of
    // two, so 2049 bytes gives 4096. realloc keeps existing bytes but may move them, so callers
    // take data pointers only after this call.
    bam1_t* b = d_.get();
    // htslib keeps the used length in an int.
    if (usedLength > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error{"BAM record too large: " + std::to_string(usedLength) + " bytes"};
    if (b->m_data < usedLength || b->data == nullptr) {
        std::size_t capacity = 1;
        while (capacity < usedLength)
            capacity <<= 1;
        auto* grown = static_cast<uint8_t*>(std::realloc(b->data, capacity));
        if (!grown) throw std::bad_alloc{};
        b->data = grown;
        b->m_data = static_cast<uint32_t>(capacity);
    }
}

std::string BamRecordImpl::Name() const
{
    const bam1_t* b = d_.get();
    // The name is read no further than l_qname or the used length, and strnlen stops at its NUL.
    const std::size_t limit = std::min<std::size_t>(b->core.l_qname, b->l_data > 0 ? b->l_data : 0);
    const char* name = reinterpret_cast<const char*>(b->data);
    if (limit == 0) return {};
    return std::string{name, strnlen(name, limit)};
}

BamRecordImpl& BamRecordImpl::SetName(const std::string& name)
{
    if (name.size() > kMaxNameLength)
        throw std::invalid_argument{"BAM record name longer than " + std::to_string(kMaxNameLength) +
                                    " characters: " + std::to_string(name.size())};
    // Layout is checked before any change, so a corrupt record is refused untouched.
    const Layout l = CheckedLayout();
    const std::size_t n = name.size() + 1;
    // NUL padding keeps the CIGAR words on a 4-byte boundary: "r1" has n 3, extra 1, total 4.
    const std::size_t extra = 4 - (n % 4);
    const std::size_t newNameLength = n + extra;
    // Everything behind the old name keeps its size; only the name part changes.
    const std::size_t newUsed = l.end - l.cigar + newNameLength;

    GrowData(newUsed);
    bam1_t* b = d_.get();
    // The old and new regions can overlap, hence memmove; it runs after GrowData so b->data is
    // current.
    std::memmove(b->data + newNameLength, b->data + l.cigar, l.end - l.cigar);
    std::memcpy(b->data, name.c_str(), n);
    std::memset(b->data + n, 0, extra);
    b->l_data = static_cast<int>(newUsed);
    b->core.l_qname = static_cast<uint16_t>(newNameLength);
    b->core.l_extranul = static_cast<uint8_t>(extra);
    return *this;
}

std::string BamRecordImpl::Sequence() const
{
    const Layout l = CheckedLayout();
    // The distance from qualities to tags equals l_qseq, the number of bases.
    const std::size_t length = l.tags - l.qual;
    const uint8_t* packed = d_->data + l.seq;
    static constexpr char kBases[] = "=ACMGRSVTWYHKDBN";
    std::string bases(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bases[i] = kBases[(packed[i >> 1] >> ((~i & 1) << 2)) & 0xF];
    return bases;
}

std::vector<uint8_t> BamRecordImpl::Qualities() const
{
    const Layout l = CheckedLayout();
    const std::size_t length = l.tags - l.qual;
    const uint8_t* q = d_->data + l.qual;
    // A first quality byte of 0xFF marks absent qualities, returned as an empty list.
    if (length == 0 || q[0] == 0xFF) return {};
    std::vector<uint8_t> values(length);
    for (std::size_t i = 0; i < length; ++i)
        values[i] = std::min<uint8_t>(q[i], 93);
    return values;
}

BamRecordImpl& BamRecordImpl::SetSequenceAndQualities(const std::string& sequence, const std::string& qualities)
{
    // Empty qualities are allowed and are stored as absent.
    if (!qualities.empty() && qualities.size() != sequence.size())
        throw std::runtime_error{"If QUAL provided, must be of the same length as SEQ"};
    WriteSequenceAndQualities(sequence.data(), sequence.size(), qualities.c_str(), false);
    return *this;
}

BamRecordImpl& BamRecordImpl::SetSequenceAndQualities(const char* sequence, std::size_t length,
                                                      const char* qualities)
{
    WriteSequenceAndQualities(sequence, length, qualities, false);
    return *this;
}

BamRecordImpl& BamRecordImpl::SetPackedSequenceAndQualities(const char* packed, std::size_t length,
                                                            const char* qualities)
{
    WriteSequenceAndQualities(packed, length, qualities, true);
    return *this;
}

void BamRecordImpl::WriteSequenceAndQualities(const char* sequence, std::size_t length, const char* qualities,
                                              bool packed)
{
    if (length > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw std::runtime_error{"sequence too long for a BAM record: " + std::to_string(length)};
    const Layout l = CheckedLayout();
    // Two bases per byte, so 5 bases take 3 bytes.
    const std::size_t packedLength = (length + 1) / 2;
    // The name and CIGAR stay where they are; only sequence, qualities and tags move.
    const std::size_t newTags = l.seq + packedLength + length;
    const std::size_t tagLength = l.TagLength();
    GrowData(newTags + tagLength);

    bam1_t* b = d_.get();
    // Tags move first, so writing the new sequence and qualities cannot overwrite them.
    std::memmove(b->data + newTags, b->data + l.tags, tagLength);
    b->l_data = static_cast<int>(newTags + tagLength);
    b->core.l_qseq = static_cast<int32_t>(length);

    uint8_t* seq = b->data + l.seq;
    if (packed) {
        // Packed input is copied as it is, two bases per byte.
        if (packedLength) std::memcpy(seq, sequence, packedLength);
    } else {
        const auto* in = reinterpret_cast<const unsigned char*>(sequence);
        for (std::size_t i = 0; i + 1 < length; i += 2)
            seq[i / 2] = static_cast<uint8_t>((seq_nt16_table[in[i]] << 4) | seq_nt16_table[in[i + 1]]);
        // An odd last base takes the high nibble of the final byte, leaving the low nibble zero.
        if (length & 1) seq[length / 2] = static_cast<uint8_t>(seq_nt16_table[in[length - 1]] << 4);
    }

    uint8_t* qual = seq + packedLength;
    if (qualities == nullptr || qualities[0] == '\0') {
        // 0xFF in every position marks absent qualities, which Qualities reads back as an empty
        // list.
        std::memset(qual, 0xFF, length);
    } else {
        // Qualities must then hold at least length characters, read as Phred+33: 'I' gives 40.
        for (std::size_t i = 0; i < length; ++i)
            qual[i] = static_cast<uint8_t>(qualities[i] - 33);
    }
}

// ---- CIGAR -------------------------------------------------------------------

Cigar BamRecordImpl::GetCigar() const
{
    const Layout l = CheckedLayout();
    const bam1_t* b = d_.get();
    // The words may be unaligned in the block, so they are only ever read through memcpy.
    const auto* words = reinterpret_cast<const uint32_t*>(b->data + l.cigar);
    const uint32_t count = b->core.n_cigar;

    // Before 1.7 htslib could not store more than 65535 operations: such a
    // CIGAR lives in "CG", behind a soft-clip/skip placeholder.
    if (!HtslibHandlesLongCigar && count > 0 && b->core.tid >= 0 && b->core.pos >= 0) {
        uint32_t first;
        std::memcpy(&first, words, sizeof first);
        // Placeholder test: the first operation is a soft clip covering the whole query.
        if ((first & 0xF) == BAM_CSOFT_CLIP && (first >> 4) == static_cast<uint32_t>(b->core.l_qseq)) {
            const int32_t offset = FindTagOffset("CG");
            if (offset >= 0) {
                const uint8_t* block = b->data + l.tags;
                const std::size_t left = l.TagLength() - static_cast<std::size_t>(offset);
                // CG must be a 'B' array of subtype 'I' with a 4-byte count before it is decoded.
                if (left >= 6 && block[offset] == 'B' && block[offset + 1] == 'I') {
                    const Tag cg = TagCodec::DecodeValue(block + offset, left, "CG");
                    const auto& longWords = cg.GetUInt32Array();
                    // An empty CG falls through to the stored words.
                    if (!longWords.empty()) return Cigar::FromRawOps(longWords.data(), longWords.size());
                }
            }
        }
    }
    std::vector<uint32_t> copy(count);
    if (count) std::memcpy(copy.data(), words, 4 * std::size_t{count});
    return Cigar::FromRawOps(copy.data(), copy.size());
}

BamRecordImpl& BamRecordImpl::SetCigar(const std::string& cigarText) { return SetCigar(Cigar::Parse(cigarText)); }

BamRecordImpl& BamRecordImpl::SetCigar(const Cigar& cigar)
{
    // Check every operation before anything changes: a length of 2^28 or
    // more would spill into the next word's operation bits, and a kind
    // outside the BAM set has no code.
    for (const auto& op : cigar) {
        const auto kind = static_cast<int32_t>(op.Kind());
        // Kinds run from 0 to BACK; each maps straight to its BAM operation code.
        if (kind < 0 || kind > static_cast<int32_t>(CigarOpKind::BACK))
            throw std::runtime_error{"CIGAR operation not in the BAM set: " + std::to_string(op.Length()) +
                                     op.Char()};
        if (op.Length() > kMaxCigarLength)
            throw std::runtime_error{"CIGAR operation length too large for BAM: " +
                                     std::to_string(op.Length()) + op.Char()};
    }
    if (cigar.size() > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error{"too many CIGAR operations for BAM: " + std::to_string(cigar.size())};

    // Short path: any old CG goes, so GetCigar cannot read a stale long CIGAR in place of the new
    // one.
    if (HtslibHandlesLongCigar || cigar.size() <= kMaxShortCigarOps) {
        if (HasTag("CG")) RemoveTag("CG");
        WriteCigarOps(cigar);
        return *this;
    }

    // The reference span becomes the length of the N placeholder, so it must fit in 28 bits.
    uint64_t referenceLength = 0;
    std::vector<uint32_t> words;
    words.reserve(cigar.size());
    for (const auto& op : cigar) {
        if (op.ConsumesReference()) referenceLength += op.Length();
        words.push_back((op.Length() << 4) | static_cast<uint32_t>(op.Kind()));
    }
    if (referenceLength > kMaxCigarLength)
        throw std::runtime_error{"reference span too large for a long-CIGAR placeholder: " +
                                 std::to_string(referenceLength)};
    const Tag cg{std::move(words)};
    // Encode before touching the record, so that a failure changes nothing.
    const std::vector<uint8_t> value = TagCodec::EncodeValue(cg);
    // Placeholder: a soft clip of the whole query and a skip of the reference span, so the core
    // fields still give the alignment's extent.
    WriteCigarOps(Cigar{CigarOperation{CigarOpKind::SOFT_CLIP, static_cast<uint32_t>(d_->core.l_qseq)},
                        CigarOperation{CigarOpKind::REF_SKIP, static_cast<uint32_t>(referenceLength)}});
    // WriteCigarOps shifted the tag block but not the offsets within it, so this lookup remains
    // valid.
    const int32_t old = FindTagOffset("CG");
    if (old >= 0) DeleteRawTag(old);
    AppendTag("CG", 'B', value);
    // AppendTag and DeleteRawTag change the block without touching the map.
    RebuildTagOffsets();
    return *this;
}

void BamRecordImpl::WriteCigarOps(const Cigar& cigar)
{
    const Layout l = CheckedLayout();
    // Any number of operations replaces the old words; sequence, qualities and tags shift by the
    // size difference.
    const std::size_t oldBytes = l.seq - l.cigar;
    const std::size_t newBytes = 4 * cigar.size();
    const std::size_t rest = l.end - l.seq;
    GrowData(l.cigar + newBytes + rest);

    bam1_t* b = d_.get();
    std::memmove(b->data + l.cigar + newBytes, b->data + l.cigar + oldBytes, rest);
    uint8_t* out = b->data + l.cigar;
    for (const auto& op : cigar) {
        // The operation code sits in the low 4 bits; lengths were checked by SetCigar to fit the
        // 28 above.
        const uint32_t word = (op.Length() << 4) | static_cast<uint32_t>(op.Kind());
        std::memcpy(out, &word, 4);
        out += 4;
    }
    // The new used length moves with the CIGAR; n_cigar is set to match.
    b->l_data = static_cast<int>(l.cigar + newBytes + rest);
    b->core.n_cigar = static_cast<uint32_t>(cigar.size());
}

// ---- tags --------------------------------------------------------------------

TagMap BamRecordImpl::Tags() const
{
    const Layout l = CheckedLayout();
    // Tags are decoded from the block each call; the offset map is not used.
    return TagCodec::DecodeBlock(d_->data + l.tags, l.TagLength());
}

BamRecordImpl& BamRecordImpl::SetTags(const TagMap& tags)
{
    // Encoded before the record changes, so a failed encode leaves it as it was; the new block
    // overwrites the old from the tag offset and l_data ends after it.
    const std::vector<uint8_t> block = TagCodec::EncodeBlock(tags);
    const Layout l = CheckedLayout();
    GrowData(l.tags + block.size());
    if (!block.empty()) std::memcpy(d_->data + l.tags, block.data(), block.size());
    d_->l_data = static_cast<int>(l.tags + block.size());
    RebuildTagOffsets();
    return *this;
}

void BamRecordImpl::RebuildTagOffsets() const
{
    // Keys are set to -1 rather than erased, so a name removed earlier answers -1 without a
    // rescan; with no tags at all an empty map stays empty.
    for (auto& entry : tagOffsets_)
        entry.second = -1;
    if (!d_ || !d_->data) return;
    const Layout l = CheckedLayout();
    if (l.TagLength() < 1) return;

    const uint8_t* block = d_->data + l.tags;
    const std::size_t length = l.TagLength();
    std::size_t pos = 0;
    while (pos < length) {
        // A name and a type byte need at least 3 bytes.
        if (length - pos < 3)
            throw std::runtime_error{"corrupt tag block: tag '" + internal::TagNameAt(block + pos, length - pos) +
                                     "' is cut short"};
        // The value is the type byte's offset; a name that occurs twice keeps its later field.
        tagOffsets_[TagCode(reinterpret_cast<const char*>(block + pos))] = static_cast<int32_t>(pos + 2);
        pos = internal::SkipTagValue(block, length, pos + 2);
    }
}

int32_t BamRecordImpl::FindTagOffset(const std::string& name) const
{
    if (name.size() != 2) throw std::runtime_error{"invalid tag name size"};
    // Only an empty map starts a scan; every tag edit rebuilds the map itself.
    if (tagOffsets_.empty()) RebuildTagOffsets();
    const auto found = tagOffsets_.find(TagCode(name.data()));
    return found == tagOffsets_.end() ? -1 : found->second;
}

bool BamRecordImpl::HasTag(const std::string& name) const
{
    // A name of the wrong length answers false instead of throwing as FindTagOffset does.
    return name.size() == 2 && FindTagOffset(name) >= 0;
}

bool BamRecordImpl::HasTag(StandardTag tag) const { return HasTag(StandardTagLabel(tag)); }

Tag BamRecordImpl::TagValue(const std::string& name) const
{
    // Unknown or wrongly sized names give an empty Tag instead of an error.
    if (name.size() != 2) return Tag{};
    const int32_t offset = FindTagOffset(name);
    if (offset < 0) return Tag{};
    const Layout l = CheckedLayout();
    // A stale map (the record refilled without a rebuild) must not lead us
    // outside the block.
    if (static_cast<std::size_t>(offset) >= l.TagLength())
        throw std::runtime_error{"tag offset of '" + name + "' lies beyond the tag block"};
    // Decoding starts at the type byte, with the rest of the block as its limit.
    return TagCodec::DecodeValue(d_->data + l.tags + offset, l.TagLength() - offset, name);
}

Tag BamRecordImpl::TagValue(StandardTag tag) const { return TagValue(StandardTagLabel(tag)); }

bool BamRecordImpl::AddTag(const std::string& name, const Tag& value, TagTextForm form)
{
    // An existing name is left unchanged and gives false; EditTag replaces values.
    if (name.size() != 2 || HasTag(name)) return false;
    // Value first, type second: when both refuse, the value's message wins.
    const std::vector<uint8_t> bytes = TagCodec::EncodeValue(value, form);
    const uint8_t type = TagCodec::TypeCode(value, form);
    AppendTag(name, type, bytes);
    RebuildTagOffsets();
    return true;
}

bool BamRecordImpl::AddTag(StandardTag tag, const Tag& value, TagTextForm form)
{
    return AddTag(StandardTagLabel(tag), value, form);
}

bool BamRecordImpl::EditTag(const std::string& name, const Tag& value, TagTextForm form)
{
    if (name.size() != 2) return false;
    const int32_t offset = FindTagOffset(name);
    if (offset < 0) return false;
    // Encoded before anything is deleted, so an encode failure leaves the tag in place; the edited
    // tag ends up at the end of the block.
    const std::vector<uint8_t> bytes = TagCodec::EncodeValue(value, form);
    const uint8_t type = TagCodec::TypeCode(value, form);
    DeleteRawTag(offset);
    try {
        AppendTag(name, type, bytes);
    } catch (...) {
        // The old field is already gone, so the map is rebuilt to match the block before the
        // exception moves on.
        RebuildTagOffsets();
        throw;
    }
    RebuildTagOffsets();
    return true;
}

bool BamRecordImpl::EditTag(StandardTag tag, const Tag& value, TagTextForm form)
{
    return EditTag(StandardTagLabel(tag), value, form);
}

bool BamRecordImpl::RemoveTag(const std::string& name)
{
    if (name.size() != 2) return false;
    const int32_t offset = FindTagOffset(name);
    if (offset < 0) return false;
    // Removes the first field of that name, as DeleteRawTag explains.
    DeleteRawTag(offset);
    RebuildTagOffsets();
    return true;
}

bool BamRecordImpl::RemoveTag(StandardTag tag) { return RemoveTag(StandardTagLabel(tag)); }

void BamRecordImpl::AppendTag(const std::string& name, uint8_t type, const std::vector<uint8_t>& value)
{
    if (value.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error{"tag '" + name + "' too large for a BAM record"};
    // bam_aux_append adds name, type and value at the end of the used block and returns non-zero
    // on failure.
    if (bam_aux_append(d_.get(), name.c_str(), static_cast<char>(type), static_cast<int>(value.size()),
                       value.data()) != 0)
        throw std::runtime_error{"could not append tag '" + name + "' to the BAM record"};
}

// Removes the first tag of the name whose type byte lies at `typeOffset` (an
// offset the map holds), as htslib's own lookup would: when a name occurs
// twice the map points at the later field, but the earlier one goes first.
// Uses the same bounds-checked walk as the offset rebuild.
void BamRecordImpl::DeleteRawTag(int32_t typeOffset)
{
    const Layout l = CheckedLayout();
    uint8_t* block = d_->data + l.tags;
    const std::size_t length = l.TagLength();
    auto type = static_cast<std::size_t>(typeOffset);
    if (type < 2 || type >= length)
        throw std::runtime_error{"tag offset lies beyond the tag block"};
    // Looks for an earlier field of the same name; pos + 2 < type stops before the field at
    // typeOffset itself.
    for (std::size_t pos = 0; pos + 2 < type; pos = internal::SkipTagValue(block, length, pos + 2)) {
        if (block[pos] == block[type - 2] && block[pos + 1] == block[type - 1]) {
            type = pos + 2;
            break;
        }
    }
    const std::size_t end = internal::SkipTagValue(block, length, type);
    // Closes the gap from the name at type - 2 to the end of the value: a field over bytes 10 to
    // 17 shrinks l_data by 8.
    std::memmove(block + type - 2, block + end, length - end);
    d_->l_data -= static_cast<int>(end - (type - 2));
}

}  // namespace BAM
}  // namespace Quorin
