/*
 * Maps CIGAR operation letters to kinds and back, and reports which sequence each kind advances
 * along. The constructor and SetKind both pass through CheckKind, so the process-wide RefuseMatch
 * flag must be cleared before any MATCH operation is built.
 */
#include "quorin/bam/record/CigarOperation.h"

#include <stdexcept>

namespace Quorin {
namespace BAM {

// Shared by every operation and true by default, so 'M' is refused unless some code sets it to
// false.
bool CigarOperation::RefuseMatch = true;

namespace {

void CheckKind(CigarOpKind kind)
{
    if (kind == CigarOpKind::MATCH && CigarOperation::RefuseMatch)
        throw std::runtime_error{
            "CIGAR operation 'M' is not allowed in Quorin BAM files. Use 'X/=' instead."};
}

}  // namespace

CigarOpKind CigarOperation::CharToKind(char c)
{
    switch (c) {
        case 'M': return CigarOpKind::MATCH;
        case 'I': return CigarOpKind::INS;
        case 'D': return CigarOpKind::DEL;
        case 'N': return CigarOpKind::REF_SKIP;
        case 'S': return CigarOpKind::SOFT_CLIP;
        case 'H': return CigarOpKind::HARD_CLIP;
        case 'P': return CigarOpKind::PAD;
        case '=': return CigarOpKind::EQUAL;
        case 'X': return CigarOpKind::DIFF;
        // Unknown letters yield INVALID rather than throwing, and CheckKind lets INVALID through.
        default: return CigarOpKind::INVALID;
    }
}

char CigarOperation::KindToChar(CigarOpKind kind)
{
    static constexpr char table[] = "MIDNSHP=XB??????";
    // Masking with 0xF keeps any kind value within the 16 entries of the table.
    return table[static_cast<int32_t>(kind) & 0xF];
}

CigarOperation::CigarOperation(CigarOpKind kind, uint32_t length) : kind_{kind}, length_{length}
{
    CheckKind(kind);
}

void CigarOperation::SetKind(CigarOpKind kind)
{
    // Checked before assignment, so a refused kind leaves kind_ unchanged.
    CheckKind(kind);
    kind_ = kind;
}

bool CigarOperation::ConsumesQuery() const
{
    switch (kind_) {
        case CigarOpKind::MATCH:
        case CigarOpKind::INS:
        case CigarOpKind::SOFT_CLIP:
        case CigarOpKind::EQUAL:
        case CigarOpKind::DIFF:
            return true;
        default:
            return false;
    }
}

bool CigarOperation::ConsumesReference() const
{
    switch (kind_) {
        case CigarOpKind::MATCH:
        case CigarOpKind::DEL:
        case CigarOpKind::REF_SKIP:
        case CigarOpKind::EQUAL:
        case CigarOpKind::DIFF:
            return true;
        default:
            return false;
    }
}

}  // namespace BAM
}  // namespace Quorin
