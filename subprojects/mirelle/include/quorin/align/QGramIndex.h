#pragma once

// Exact q-gram lookup over a fixed list of DNA sequences: the seed source of
// the sparse aligner, the seeded POA and the clustering stages.

#include <cstdint>
#include <string>
#include <vector>

namespace Quorin {
namespace Consensus {

// One occurrence of a q-gram in an indexed sequence.
struct QGramHit
{
    uint32_t SequenceIndex;
    uint64_t Position;
};

// The occurrences of one query q-gram: HitArray entries [Begin, End) of the
// index that produced it (valid while that index lives).
struct QGramHitRange
{
    const std::vector<QGramHit>* Hits;
    uint64_t Begin;
    uint64_t End;
    uint64_t QueryPosition;

    const QGramHit* begin() const { return Hits->data() + Begin; }
    const QGramHit* end() const { return Hits->data() + End; }
    uint64_t Size() const { return End - Begin; }
};

namespace detail {
// Covers every byte value, so no input byte can index outside it.
struct QGramCodeTable
{
    uint8_t Code[256];
    constexpr QGramCodeTable() : Code{}
    {
        Code[static_cast<unsigned char>('C')] = 1;
        Code[static_cast<unsigned char>('G')] = 2;
        Code[static_cast<unsigned char>('T')] = 3;
    }
};
inline constexpr QGramCodeTable QGramCodes{};
}  // namespace detail

// 2-bit code of a base: A 0, C 1, G 2, T 3, every other byte 0.
inline uint8_t QGramBaseCode(char base)
{
    return detail::QGramCodes.Code[static_cast<unsigned char>(base)];
}

// Rolling base-4 code of the successive q-grams of one sequence. The hasher
// keeps a reference to the sequence, which must outlive it.
class QGramHasher
{
public:
    QGramHasher(uint64_t q, const std::string& sequence);

    // Code of the q-gram at the cursor; advances by one letter. Exactly
    // n - q + 1 calls are valid for a sequence of n letters.
    uint64_t Next()
    {
        const char* s = Sequence.data();
        Code = (Code - QGramBaseCode(Outgoing) * HighPower) * 4 +
               QGramBaseCode(s[Cursor + Q - 1]);
        Outgoing = s[Cursor];
        ++Cursor;
        return Code;
    }

    uint64_t Q;
    uint32_t HighPower;
    const std::string& Sequence;
    uint64_t Cursor;
    uint64_t Code;
    char Outgoing;
};

// Counting-sort index of every q-gram of every indexed sequence. Built once by
// the constructor, then read-only and safe to query from many threads.
class QGramIndex
{
public:
    // q in [1, 16]; every sequence at least q long. Throws
    // std::invalid_argument otherwise.
    QGramIndex(uint64_t q, std::vector<std::string> sequences);

    // One range per q-gram of the query, in query order (none when the query
    // is shorter than q). With skipHomopolymers, the q-grams that code like
    // q copies of one base are left out.
    std::vector<QGramHitRange> Hits(const std::string& query, bool skipHomopolymers = false) const;

    uint64_t Q;
    std::vector<std::string> Sequences;
    std::vector<QGramHit> HitArray;
    std::vector<uint64_t> Buckets;

private:
    void Build();
};

}  // namespace Consensus
}  // namespace Quorin
