#pragma once

#include <cstdint>

namespace Quorin {
namespace BAM {

// BAM CIGAR operation codes; INVALID marks a character that is no operation.
enum class CigarOpKind : int32_t
{
    MATCH = 0,
    INS = 1,
    DEL = 2,
    REF_SKIP = 3,
    SOFT_CLIP = 4,
    HARD_CLIP = 5,
    PAD = 6,
    EQUAL = 7,
    DIFF = 8,
    BACK = 9,
    INVALID = -1
};

// One CIGAR operation: a kind and a length.
//
// While RefuseMatch is true (always, in this system) no operation of kind MATCH
// can exist: alignments must say '=' or 'X'. Every way of making an operation
// goes through the constructor, which enforces this.
class CigarOperation
{
public:
    static bool RefuseMatch;

    // Maps a SAM operation character to its kind; anything else, 'B' and
    // lower-case letters included, gives INVALID.
    static CigarOpKind CharToKind(char c);

    // The SAM character of a kind; codes outside 0..9 give '?'.
    static char KindToChar(CigarOpKind kind);

    // Throws std::runtime_error for MATCH while RefuseMatch is set.
    CigarOperation(CigarOpKind kind, uint32_t length);

    CigarOpKind Kind() const { return kind_; }
    uint32_t Length() const { return length_; }
    char Char() const { return KindToChar(kind_); }

    // Same check as the constructor.
    void SetKind(CigarOpKind kind);
    void SetLength(uint32_t length) { length_ = length; }

    // Whether the operation advances along the read / the reference.
    bool ConsumesQuery() const;
    bool ConsumesReference() const;

    bool operator==(const CigarOperation& other) const
    {
        return kind_ == other.kind_ && length_ == other.length_;
    }
    bool operator!=(const CigarOperation& other) const { return !(*this == other); }

private:
    CigarOpKind kind_;
    uint32_t length_;
};

}  // namespace BAM
}  // namespace Quorin
