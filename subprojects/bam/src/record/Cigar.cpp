#include "quorin/bam/record/Cigar.h"

namespace Quorin {
namespace BAM {

Cigar Cigar::Parse(const std::string& text)
{
    Cigar result;
    std::size_t fieldStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') continue;
        // std::stoul sees only the digits of this field, so no sign or blank
        // can sneak in; an empty field throws std::invalid_argument.
        const unsigned long value = std::stoul(text.substr(fieldStart, i - fieldStart));
        result.emplace_back(CigarOperation::CharToKind(c), static_cast<uint32_t>(value));
        fieldStart = i + 1;
    }
    return result;
}

Cigar Cigar::FromRawOps(const uint32_t* words, std::size_t count)
{
    Cigar result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        result.emplace_back(static_cast<CigarOpKind>(words[i] & 0xF), words[i] >> 4);
    return result;
}

std::string Cigar::ToText() const
{
    std::string text;
    for (const auto& op : *this) {
        text += std::to_string(op.Length());
        text += op.Char();
    }
    return text;
}

}  // namespace BAM
}  // namespace Quorin
