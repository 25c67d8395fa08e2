/*
 * Converts BamHeader to and from SAM header text and htslib's bam_hdr_t. The text constructor
 * dispatches each line on its three-character prefix. ToSamText writes @HD with defaults filled
 * in, then sequences, read groups, programs and comments. FromHtslib and ToHtslib both pass
 * through that text, so the two directions share one parser and one writer.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "BamHeaderPrivate.h"
#include "SamHeaderLine.h"
#include "quorin/bam/header/BamHeader.h"
#include "FormatSamTag.h"
#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {
namespace {

const std::string PrefixHeader{"@HD"};
const std::string PrefixSequence{"@SQ"};
const std::string PrefixReadGroup{"@RG"};
const std::string PrefixProgram{"@PG"};
const std::string PrefixComment{"@CO"};
const std::string TagVersion{"VN"};
const std::string TagSortOrder{"SO"};
const std::string TagQuorinBamVersion{"qr"};
const std::string DefaultSortOrder{"unknown"};

}  // namespace

namespace internal {

void HtslibHeaderDeleter::operator()(bam_hdr_t* header) const noexcept
{
    if (header) bam_hdr_destroy(header);
}

void BamHeaderPrivate::SetQuorinBamVersion(std::string text)
{
    quorinBamVersion = std::move(text);
    const VersionNumber version{quorinBamVersion};
    if (version < MinimumQuorinBamVersion)
        throw std::runtime_error{"invalid Quorin BAM version number (" + version.ToText() +
                                 ") is older than the minimum supported version (" +
                                 MinimumQuorinBamVersion.ToText() + ")"};
}

}  // namespace internal

// Delegating to the default constructor gives fresh private data before any line is parsed.
BamHeader::BamHeader(const std::string& samText) : BamHeader{}
{
    auto& d = *d_;
    for (const auto& line : Split(samText, '\n')) {
        // Lines of four characters or fewer are skipped, so a bare "@CO\t" adds no comment. Lines
        // with an unknown prefix are ignored.
        if (line.size() <= 4) continue;
        const std::string type = line.substr(0, 3);

        if (type == PrefixHeader) {
            // Other @HD tags are dropped. A later @HD line overwrites earlier values, and a
            // too-old qr value throws out of the constructor.
            internal::ForEachSamField(line, [&d](const std::string& tag, std::string value) {
                if (tag == TagVersion)
                    d.version = std::move(value);
                else if (tag == TagSortOrder)
                    d.sortOrder = std::move(value);
                else if (tag == TagQuorinBamVersion)
                    d.SetQuorinBamVersion(std::move(value));
            });
            if (d.version.empty()) d.version = DefaultSamFormatVersion;
        } else if (type == PrefixSequence) {
            d.AddSequence(SequenceRecord::FromSamLine(line));
        } else if (type == PrefixReadGroup) {
            AddReadGroup(ReadGroupRecord::FromSamText(line));
        } else if (type == PrefixProgram) {
            AddProgram(ProgramRecord::FromSamText(line));
        } else if (type == PrefixComment) {
            // substr(4) drops the "@CO" prefix and its separator, so "@CO\thi" stores "hi";
            // ToSamText puts the tab back.
            d.comments.push_back(line.substr(4));
        }
    }
}

std::string BamHeader::ToSamText() const
{
    const auto& d = *d_;
    std::string text = PrefixHeader;
    // Empty fields are written with defaults, so an empty header still gets a full @HD line: the
    // default SAM version, "unknown" and the current Quorin BAM version.
    text += FormatSamTag(TagVersion, d.version.empty() ? DefaultSamFormatVersion : d.version);
    text += FormatSamTag(TagSortOrder, d.sortOrder.empty() ? DefaultSortOrder : d.sortOrder);
    text += FormatSamTag(TagQuorinBamVersion, d.quorinBamVersion.empty()
                                                  ? CurrentQuorinBamVersion.ToText()
                                                  : d.quorinBamVersion);
    text += '\n';

    for (const auto& sequence : d.sequences)
        text += sequence.ToSamLine() + '\n';
    for (const auto& entry : d.readGroups)
        text += entry.second.ToSamText() + '\n';
    for (const auto& entry : d.programs)
        text += entry.second.ToSamText() + '\n';
    for (const auto& comment : d.comments)
        text += PrefixComment + '\t' + comment + '\n';
    return text;
}

BamHeader BamHeader::FromHtslib(const bam_hdr_t* header)
{
    if (header == nullptr) throw std::runtime_error{"invalid BAM header"};

    // A header built through htslib's API keeps its lines in parsed form and
    // may have no text yet; only htslib can render it.
    if (header->hrecs != nullptr) {
        // sam_hdr_str and sam_hdr_length take a non-const header. A null text or a length of
        // SIZE_MAX is treated as failure.
        auto* mutableHeader = const_cast<bam_hdr_t*>(header);
        const char* text = sam_hdr_str(mutableHeader);
        const size_t length = sam_hdr_length(mutableHeader);
        if (text == nullptr || length == SIZE_MAX) throw std::runtime_error{"invalid BAM header"};
        if (length == 0) return BamHeader{};
        return BamHeader{std::string(text, length)};
    }

    BamHeader result;
    // With no text the result stays an empty default header, filled only by the binary reference
    // list below.
    if (header->text != nullptr && header->l_text != 0) {
        // Writers may pad the text with NUL bytes, which no SAM text holds;
        // they would otherwise end up inside the last value or comment.
        result = BamHeader{std::string(header->text, strnlen(header->text, header->l_text))};
    }

    // A BAM file may list its references only in the binary part of its
    // header; records point into that list, so it must not be dropped.
    if (result.d_->sequences.empty() && header->n_targets > 0 && header->target_name != nullptr &&
        header->target_len != nullptr) {
        // A null name becomes an empty one, and each length is stored as decimal text.
        for (int32_t i = 0; i < header->n_targets; ++i) {
            const char* name = header->target_name[i];
            result.d_->AddSequence(SequenceRecord{name ? name : "", std::to_string(header->target_len[i])});
        }
    }
    return result;
}

std::shared_ptr<bam_hdr_t> BamHeader::ToHtslib() const
{
    const std::string text = ToSamText();
    bam_hdr_t* raw = sam_hdr_parse(text.size(), text.c_str());
    if (raw == nullptr)
        throw std::runtime_error{"[Quorin::BAM::BamHeader::ToHtslib] htslib could not parse the header text"};
    // The shared_ptr constructor frees `raw` through the deleter if it throws.
    std::shared_ptr<bam_hdr_t> header{raw, internal::HtslibHeaderDeleter{}};

    // The text is copied into calloc'd memory one byte longer, leaving a closing NUL. That memory,
    // not a std::string buffer, is handed to htslib, which frees the old text through free().
    char* copy = static_cast<char*>(std::calloc(text.size() + 1, 1));
    if (copy == nullptr) throw std::bad_alloc{};
    std::memcpy(copy, text.data(), text.size());
    std::free(header->text);
    header->text = copy;
    header->l_text = text.size();
    header->ignore_sam_err = 0;
    return header;
}

}  // namespace BAM
}  // namespace Quorin
