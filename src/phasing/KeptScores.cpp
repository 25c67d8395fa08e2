/*
 * Keeps reads' unweighted scores of candidate batches so later lookups reuse them instead of
 * rescoring. Start sizes a batch and refuses it when room is zero or the batch would overflow; Add
 * stores it and indexes each candidate by a packed key. LookUp splits a candidate range into kept
 * places and missing ones, and Score reads one kept cell.
 */
#include "KeptScores.h"

#include <utility>

namespace Quorin {
namespace Tarsel {

using Consensus::Mutation;
using Data::StrandType;

namespace {

// A candidate as one number for the kept scores: its type, start, length and
// base (polishing's candidates change at most one base); false for one that
// does not fit.
bool CandidateKey(const Mutation& mut, uint64_t& key)
{
    // The key packs the base into bits 0 to 7, the type from bit 8, the length from bit 12 and the
    // start from bit 20. So only a start under 2^40, a length up to 255 and at most one base can
    // fit.
    if (mut.Bases().size() > 1 || mut.Length() > 0xff || mut.Start() >= (uint64_t{1} << 40)) return false;
    const uint64_t base = mut.Bases().empty() ? 0 : static_cast<uint8_t>(mut.Bases()[0]);
    key = (static_cast<uint64_t>(mut.Start()) << 20) | (static_cast<uint64_t>(mut.Length()) << 12) |
          (static_cast<uint64_t>(mut.Type()) << 8) | base;
    return true;
}

}  // namespace

size_t KeptScores::Bytes() const
{
    size_t bytes = 0;
    for (const Batch& batch : batches_)
        bytes += batch.scores.capacity() * sizeof(double) + batch.row.capacity() * sizeof(uint32_t);
    return bytes;
}

void KeptScores::Drop()
{
    // Swapping with an empty vector frees the capacity as well, so Bytes returns zero afterwards.
    std::vector<Batch>().swap(batches_);
    places_.clear();
}

bool KeptScores::Start(const size_t candidates, const std::vector<Consensus::Evaluator>& evaluators, Batch& batch,
                       const size_t besides) const
{
    if (candidates == 0 || room_ == 0) return false;
    const size_t n = evaluators.size();
    batch.candidates = candidates;
    // Only reads on the forward or reverse strand get a row; any other strand stays NoRow. Strands
    // forward, other, reverse give rows 0, NoRow, 1.
    batch.row.assign(n, Batch::NoRow);
    uint32_t rows = 0;
    for (size_t i = 0; i < n; ++i) {
        const StrandType strand = evaluators[i].Strand();
        if (strand == StrandType::FORWARD || strand == StrandType::REVERSE) batch.row[i] = rows++;
    }
    const size_t bytes = size_t{rows} * candidates * sizeof(double) + n * sizeof(uint32_t);
    if (Bytes() + besides + bytes > room_) return false;
    batch.scores.resize(size_t{rows} * candidates);
    return true;
}

void KeptScores::Add(const std::vector<Mutation>& muts, const size_t begin, const size_t* which, Batch&& batch)
{
    const auto index = static_cast<uint32_t>(batches_.size());
    for (size_t q = 0; q < batch.candidates; ++q) {
        uint64_t key = 0;
        // emplace keeps the first place of a duplicate key. A candidate whose key does not fit is
        // never indexed, so LookUp always lists it as missing.
        if (CandidateKey(muts[begin + which[q]], key)) places_.emplace(key, Place{index, static_cast<uint32_t>(q)});
    }
    batches_.push_back(std::move(batch));
}

KeptScores::Lookup KeptScores::LookUp(const std::vector<Mutation>& muts, const size_t begin, const size_t end,
                                      const std::vector<Mutation>& reverse) const
{
    const size_t m = end - begin;
    Lookup lookup{muts, begin, reverse, {}, {}, {}, {}};
    lookup.kept.assign(m, nullptr);
    for (size_t k = 0; k < m; ++k) {
        uint64_t key = 0;
        const auto place = CandidateKey(muts[begin + k], key) ? places_.find(key) : places_.end();
        if (place != places_.end())
            lookup.kept[k] = &place->second;
        else
            lookup.missing.push_back(k);
    }
    // When nothing is kept, forward and reverse stay empty, and ToScore points straight into the
    // caller's vectors.
    if (lookup.missing.size() < m) {
        for (const size_t k : lookup.missing) {
            lookup.forward.push_back(muts[begin + k]);
            lookup.reverse.push_back(reverse[k]);
        }
    }
    return lookup;
}

const Mutation* KeptScores::Lookup::ToScore(const StrandType strand) const
{
    const bool hits = missing.size() < kept.size();
    if (strand == StrandType::FORWARD) return hits ? forward.data() : all.data() + begin;
    return hits ? reverse.data() : allReverse.data();
}

double KeptScores::Score(const Place& place, const size_t i) const
{
    const Batch& batch = batches_[place.batch];
    // Scores are stored read-major: row[i] selects read i's row of `candidates` scores, and k
    // selects the column.
    return batch.scores[size_t{batch.row[i]} * batch.candidates + place.k];
}

}  // namespace Tarsel
}  // namespace Quorin
