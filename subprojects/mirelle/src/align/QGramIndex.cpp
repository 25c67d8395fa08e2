/*
 * Builds and queries an index of every q-letter window of a set of sequences, for q from 1 to 16.
 * Build uses QGramHasher to get one code below 4^q per window, counts the codes, turns the counts
 * into bucket bounds, and files each hit (sequence index, position) into one flat HitArray grouped
 * by code. Hits hashes a query the same way and returns, for each query window, the span of
 * HitArray holding that code's hits.
 */
#include <quorin/align/QGramIndex.h>

#include <limits>
#include <stdexcept>

namespace Quorin {
namespace Consensus {
namespace {

void CheckQ(uint64_t q)
{
    // The subtraction is unsigned, so q = 0 wraps to a huge value and only 1 to 16 pass.
    if (q - 1 > 15)
        throw std::invalid_argument("qgram size (" + std::to_string(q) +
                                    ") must be in the range [1,16]");
}

void CheckLength(uint64_t length, uint64_t q)
{
    if (length < q)
        throw std::invalid_argument("sequence size (" + std::to_string(length) +
                                    ") must be >= q (" + std::to_string(q) + ")");
}

constexpr uint64_t Max32 = std::numeric_limits<uint32_t>::max();

uint64_t HomopolymerCode(uint64_t q, char base)
{
    const std::string s(q, base);
    QGramHasher h(q, s);
    return h.Next();
}

}  // namespace

QGramHasher::QGramHasher(uint64_t q, const std::string& sequence)
    : Q{q}, HighPower{0}, Sequence{sequence}, Cursor{0}, Code{0}, Outgoing{'A'}
{
    // Length is checked before q, so q = 0 passes here and throws in CheckQ.
    CheckLength(sequence.size(), q);
    CheckQ(q);
    // The weight of a window's leading letter, 4^(q-1): 16 for q = 3, and 2^30 for q = 16, which
    // still fits in uint32_t.
    HighPower = uint32_t{1} << (2 * (q - 1));
    // Preloads the first q - 1 letters as a base-4 number.
    for (uint64_t i = 0; i + 1 < q; ++i)
        Code = Code * 4 + QGramBaseCode(sequence[i]);
}

QGramIndex::QGramIndex(uint64_t q, std::vector<std::string> sequences)
    : Q{q}, Sequences(std::move(sequences))
{
    Build();
}

void QGramIndex::Build()
{
    CheckQ(Q);
    // Hit positions and counts are kept in 32 bits by users of the index.
    if (Sequences.size() > Max32)
        throw std::invalid_argument("too many sequences for a q-gram index (" +
                                    std::to_string(Sequences.size()) + ")");
    const uint64_t numCodes = uint64_t{1} << (2 * Q);
    Buckets.assign(numCodes + 1, 0);

    uint64_t total = 0;
    for (const auto& seq : Sequences) {
        CheckLength(seq.size(), Q);
        if (seq.size() > Max32)
            throw std::invalid_argument("sequence size (" + std::to_string(seq.size()) +
                                        ") too large for a q-gram index");
        const uint64_t n = seq.size() - Q + 1;
        QGramHasher h(Q, seq);
        for (uint64_t p = 0; p < n; ++p)
            ++Buckets[h.Next()];
        total += n;
        if (total > Max32)
            throw std::invalid_argument("too many q-grams for a q-gram index (" +
                                        std::to_string(total) + ")");
    }

    // Shift by one: entry c + 1 becomes the first free slot of code c.
    uint64_t running = 0;
    for (uint64_t k = 0; k < numCodes; ++k) {
        const uint64_t count = Buckets[k];
        Buckets[k] = running;
        running += count;
    }
    Buckets[numCodes] = running;
    // After the prefix sums, entry k is code k's start. The shift makes entry c + 1 code c's
    // start, and the filling loop advances it to code c's end. For q = 1 with counts A 2, C 0, G
    // 1, T 1: [0,2,2,3,4] shifts to [0,0,2,2,3] and ends filled as [0,2,2,3,4].
    for (uint64_t k = numCodes; k >= 1; --k)
        Buckets[k] = Buckets[k - 1];
    Buckets[0] = 0;

    HitArray.resize(total);
    for (uint32_t i = 0; i < Sequences.size(); ++i) {
        const auto& seq = Sequences[i];
        const uint64_t n = seq.size() - Q + 1;
        QGramHasher h(Q, seq);
        for (uint64_t p = 0; p < n; ++p) {
            const uint64_t c = h.Next();
            // Within a code, hits lie in sequence order, then by position.
            HitArray[Buckets[c + 1]++] = QGramHit{i, p};
        }
    }
}

std::vector<QGramHitRange> QGramIndex::Hits(const std::string& query, bool skipHomopolymers) const
{
    std::vector<QGramHitRange> result;
    // Every window gives one range, even an empty one, unless it is a skipped homopolymer. Ranges
    // point into HitArray and carry the window's query position.
    if (query.size() < Q) return result;
    const uint64_t n = query.size() - Q + 1;
    result.reserve(n);
    QGramHasher h(Q, query);

    uint64_t homopolymers[4] = {0, 0, 0, 0};
    if (skipHomopolymers) {
        // The codes of the four single-letter runs, found by hashing q copies of each letter.
        homopolymers[0] = HomopolymerCode(Q, 'A');
        homopolymers[1] = HomopolymerCode(Q, 'C');
        homopolymers[2] = HomopolymerCode(Q, 'G');
        homopolymers[3] = HomopolymerCode(Q, 'T');
    }

    for (uint64_t p = 0; p < n; ++p) {
        const uint64_t c = h.Next();
        if (skipHomopolymers && (c == homopolymers[0] || c == homopolymers[1] ||
                                 c == homopolymers[2] || c == homopolymers[3]))
            continue;
        result.push_back(QGramHitRange{&HitArray, Buckets[c], Buckets[c + 1], p});
    }
    return result;
}

}  // namespace Consensus
}  // namespace Quorin
