// The recursor's extensions and join, which read neighbour columns through
// their stored rows and emissions through per-column tables, and score
// several mutations side by side, against the plain cell-by-cell way kept
// here: every value, scale and range must agree to the bit, for random
// reads, templates, bands and mutations.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/consensus/ScaledMatrix.h>
#include <quorin/consensus/Template.h>
#include <quorin/exception/StateError.h>

#include "../src/consensus/Recursor.h"
#include "FakeModel.h"
#include "ModelTestSupport.h"

using namespace Quorin::Consensus;

namespace {

// A recursor whose emissions come from a random table with a value of its
// own for every (move, context, symbol), so that an emission read in the
// wrong context shows. Read symbols are the base plus 4 x a random class.
// With Rows it also hands out whole rows of the table, except for contexts
// of two equal codes, which the recursor then looks up one by one.
template <size_t Symbols, bool Rows>
class RandomTableRecursor : public Recursor<RandomTableRecursor<Symbols, Rows>>
{
public:
    // Read symbols lie in [0, Symbols): four bases times Symbols / 4 classes.
    static constexpr size_t NumReadSymbols = Symbols;

    // offPath: the emission of anything but a matching base, before jitter.
    RandomTableRecursor(const std::string& seq, double scoreDiff, std::mt19937& rng, double offPath = 0.05)
        : Recursor<RandomTableRecursor<Symbols, Rows>>(TestFiles::MakeRead(seq), scoreDiff), CounterWeight(2.5)
    {
        // Each table entry is scaled by its own factor in [0.8, 1.25), so entries that would
        // otherwise be equal differ.
        std::uniform_real_distribution<double> jitter(0.8, 1.25);
        for (size_t m = 0; m < 3; ++m)
            for (size_t p = 0; p < 16; ++p)
                for (size_t c = 0; c < 16; ++c)
                    for (size_t k = 0; k < Symbols; ++k) {
                        // A match emits the template base most often.
                        const bool same = m == 0 && c != 0 && ((c >> (k % 4)) & 1) != 0;
                        // Indices are move, previous code, current code and symbol. A match whose
                        // current code is nonzero and has bit k % 4 set gets 0.8; every other
                        // entry gets offPath.
                        table_[m][p][c][k] = (same ? 0.8 : offPath) * jitter(rng);
                    }
        // Each read base becomes its index in "ACGT" plus 4 times a random class below Symbols /
        // 4; with 4 symbols, the class is always 0.
        for (const char b : seq)
            this->EncodedRead.push_back(static_cast<uint8_t>(
                std::string("ACGT").find(b) + 4 * (Symbols > 4 ? rng() % (Symbols / 4) : 0)));
    }

    // Codes are masked to their low four bits to fit the 16-entry table dimensions.
    double EmissionPr(MoveType move, uint8_t symbol, uint8_t prevCode, uint8_t curCode) const
    {
        return table_[static_cast<int>(move)][prevCode & 15][curCode & 15][symbol];
    }

    // The defaulted parameter R removes this member when Rows is false, so the recursor sees only
    // EmissionPr.
    template <bool R = Rows, typename = std::enable_if_t<R>>
    const double* EmissionRow(MoveType move, uint8_t prevCode, uint8_t curCode) const
    {
        if (prevCode == curCode) return nullptr;
        return table_[static_cast<int>(move)][prevCode & 15][curCode & 15];
    }

    // This is n times -log(CounterWeight), which equals -log(w^n); for w = 2.5 and n = 2, that is
    // about -1.833.
    double CounterWeightSum(size_t n) const override { return static_cast<double>(n) * -std::log(CounterWeight); }

    // Each emission in the plain recurrences is multiplied by this weight w.
    double CounterWeight;

private:
    // The table has 3 x 16 x 16 x Symbols doubles: 9216 for 12 symbols.
    double table_[3][16][16][Symbols];
};

// The cell-by-cell extensions and join: every neighbour through Get and
// every emission looked up where it is used.
template <typename Rec>
void PlainExtendForward(const Rec& rec, const AbstractTemplate& tpl, const ScaledMatrix& alpha,
                        size_t beginColumn, ScaledMatrix& ext, size_t numColumns)
{
    // Nothing is written, and ext is not cleared, when no columns are asked for or the start is
    // column 0, which has no column to its left.
    if (numColumns == 0 || beginColumn == 0) return;
    const size_t I = rec.EncodedRead.size(), J = tpl.Length();
    const uint8_t* r = rec.EncodedRead.data();
    const double w = rec.CounterWeight;
    // Rows run from alpha's first used row at beginColumn to the largest used end over columns
    // beginColumn..beginColumn+numColumns, capped at I + 1; for example, used ranges [3,10),
    // [4,12) and [5,11) give [3,12).
    const size_t lo = alpha.UsedRowRange(beginColumn).first;
    size_t hi = 0;
    for (size_t c = beginColumn; c <= beginColumn + numColumns && c < alpha.Columns(); ++c)
        hi = std::max(hi, alpha.UsedRowRange(c).second);
    hi = std::min(hi, I + 1);

    // ext is reused across calls, so it is cleared before any column is written.
    ext.ClearEntries();
    for (size_t e = 0; e < numColumns; ++e) {
        const size_t j = beginColumn + e;
        // Extension stops at the template's last column J or at the end of ext's buffer, whichever
        // comes first.
        if (j > J || e >= ext.Columns()) break;
        double* const out = ext.BeginColumn(e, lo, hi);
        const TemplateSite& site = tpl.Position(j - 1);
        const double R = site.Repeat, S = site.Stray;
        uint8_t prevCode = detail::CodeOfA;
        // Column 1 has no earlier site, so its match comes from the start context with probability
        // 1 and it has no skip term.
        double P = 1.0, D = 0.0;
        if (j >= 2) {
            const TemplateSite& before = tpl.Position(j - 2);
            prevCode = before.Code;
            P = before.Match;
            D = before.Skip;
        }
        // Past the template's last base, the next code is the start code.
        const uint8_t nextCode = j < J ? tpl.Position(j).Code : detail::CodeOfA;
        const ScaledMatrix& left = e == 0 ? alpha : ext;
        // The first extended column reads alpha's column j - 1; each later one reads the ext
        // column just written.
        const size_t leftCol = e == 0 ? j - 1 : e - 1;
        // This holds row i - 1's value in the current column for the repeat and stray moves, and
        // starts at 0 so row lo gets nothing from above.
        double above = 0.0;
        for (size_t i = lo; i < hi; ++i) {
            double v = 0.0;
            if (j < J) {
                // Match comes from the diagonal, weighted by the previous site's Match; repeat and
                // stray come from the row above, weighted by this site's rates; skip comes from
                // the same row to the left.
                if (i >= 1 && i < I)
                    v += left.Get(i - 1, leftCol) * P * rec.EmissionPr(MoveType::MATCH, r[i - 1], prevCode, site.Code) *
                         w;
                if (i >= 2 && i < I)
                    v += above *
                         (R * rec.EmissionPr(MoveType::REPEAT, r[i - 1], site.Code, nextCode) +
                          S * rec.EmissionPr(MoveType::STRAY, r[i - 1], site.Code, nextCode)) *
                         w;
                if (j >= 2 && i < I) v += left.Get(i, leftCol) * D;
            } else if (i == I && I > 0) {
                v = left.Get(I - 1, leftCol) * rec.EmissionPr(MoveType::MATCH, r[I - 1], prevCode, site.Code) * w;
            }
            out[i - lo] = v;
            above = v;
        }
        detail::ScaleStoredColumn(ext, e, lo, hi, rec.ExpScoreDiff);
    }
}

template <typename Rec>
void PlainExtendBackward(const Rec& rec, const AbstractTemplate& tpl, const ScaledMatrix& beta, size_t lastColumn,
                         ScaledMatrix& ext, int32_t lengthDiff)
{
    const size_t I = rec.EncodedRead.size(), J = tpl.Length();
    const uint8_t* r = rec.EncodedRead.data();
    const double w = rec.CounterWeight;
    const int64_t L = static_cast<int64_t>(lastColumn);
    const int64_t top = L + lengthDiff;
    // top = lastColumn + lengthDiff is the highest ext column filled; for example, lastColumn 5
    // with lengthDiff -1 fills columns 4 down to 1, then column 0.
    if (top < 0 || I == 0 || lastColumn >= beta.Columns()) return;
    // Rows end at the used end of beta's column right of lastColumn, capped at I; they start at
    // the smallest used start among beta's columns 0..lastColumn.
    const size_t R0 = lastColumn + 1 < beta.Columns() ? lastColumn + 1 : lastColumn;
    size_t hi = std::min(beta.UsedRowRange(R0).second, I);
    size_t lo = beta.UsedRowRange(R0).first;
    for (int64_t c = L; c >= 0; --c)
        lo = std::min(lo, beta.UsedRowRange(static_cast<size_t>(c)).first);
    // If the start lies past the end, the row range is empty.
    if (lo > hi) lo = hi;

    ext.ClearEntries();
    for (int64_t ec = top; ec >= 1; --ec) {
        const auto e = static_cast<size_t>(ec);
        // continue, not break: columns are visited downward, so a lower column may still fit.
        if (e >= J || e >= ext.Columns()) continue;
        double* const out = ext.BeginColumn(e, lo, hi);
        const TemplateSite& site = tpl.Position(e - 1);
        const uint8_t curCode = tpl.Position(e).Code;
        const double M = site.Match, R = site.Repeat, S = site.Stray, D = site.Skip;
        const ScaledMatrix& right = ec == top ? beta : ext;
        // The top column reads beta's column lastColumn + 1; lower ones read the ext column just
        // written to their right.
        const size_t rightCol = ec == top ? lastColumn + 1 : e + 1;
        // Rows go from hi - 1 down to lo; this holds row i + 1's value in this column and starts
        // at 0.
        double below = 0.0;
        for (size_t i = hi; i-- > lo;) {
            double v = 0.0;
            // Row 0 of every column from 1 up stays zero.
            if (i != 0) {
                v = right.Get(i, rightCol) * D +
                    w * rec.EmissionPr(MoveType::STRAY, r[i], site.Code, curCode) * S * below +
                    rec.EmissionPr(MoveType::REPEAT, r[i], site.Code, curCode) * w * R * below +
                    rec.EmissionPr(MoveType::MATCH, r[i], site.Code, curCode) * w * right.Get(i + 1, rightCol) * M;
            }
            out[i - lo] = v;
            below = v;
        }
        detail::ScaleStoredColumn(ext, e, lo, hi, rec.ExpScoreDiff);
    }
    // Column 0 holds only row 0: the first read symbol matched from the start context into the
    // first template base.
    ext.BeginColumn(0, 0, 1);
    // When top is 0, no ext column was written, so the neighbour comes from beta.
    const double X = top == 0 ? beta.Get(1, lastColumn + 1) : ext.Get(1, 1);
    ext.Set(0, 0, rec.EmissionPr(MoveType::MATCH, r[0], detail::CodeOfA, tpl.Position(0).Code) * w * X);
    FinishFirstColumn(ext);
}

template <typename Rec>
double PlainJoin(const Rec& rec, const AbstractTemplate& tpl, const ScaledMatrix& alpha, size_t a,
                 const ScaledMatrix& beta, size_t b, size_t t)
{
    const size_t I = rec.EncodedRead.size();
    const double w = rec.CounterWeight;
    // Rows span the union of the used ranges of alpha columns a-1 and a-2 and beta columns b and
    // b+1; a column outside its matrix adds nothing.
    size_t lo = std::numeric_limits<size_t>::max(), hi = 0;
    auto take = [&](const ScaledMatrix& m, size_t col) {
        if (col >= m.Columns()) return;
        lo = std::min(lo, m.UsedRowRange(col).first);
        hi = std::max(hi, m.UsedRowRange(col).second);
    };
    if (a >= 1) take(alpha, a - 1);
    if (a >= 2) take(alpha, a - 2);
    take(beta, b);
    take(beta, b + 1);
    double sum = 0.0;
    // When no term is summed, sum stays 0 and the result is negative infinity.
    if (a >= 1 && t >= 2 && lo < hi) {
        // Transitions leave template site t-2 for site t-1: a match to beta's (i+1, b) when i < I,
        // plus a skip to beta's (i, b).
        const TemplateSite& site = tpl.Position(t - 2);
        const uint8_t curCode = tpl.Position(t - 1).Code;
        const double M = site.Match, D = site.Skip;
        for (size_t i = lo; i < hi; ++i) {
            const double left = alpha.Get(i, a - 1);
            double term = 0.0;
            if (i < I)
                term = rec.EmissionPr(MoveType::MATCH, rec.EncodedRead[i], site.Code, curCode) * w * left * M *
                       beta.Get(i + 1, b);
            sum += term + left * D * beta.Get(i, b);
        }
    }
    double alphaScale = 0.0;
    // A forward alpha adds the LogScale of column a-1. A backward alpha adds LogScale(0) minus
    // LogScale(a), for example 10 - 4 = 6, or all of LogScale(0) when a is past its last column.
    if (alpha.GetDirection() == ScaledMatrix::FORWARD)
        alphaScale = a > 0 ? alpha.LogScale(a - 1) : 0.0;
    else
        alphaScale = alpha.LogScale(0) - (a < alpha.Columns() ? alpha.LogScale(a) : 0.0);
    double betaScale = 0.0;
    // A forward beta adds its last column's LogScale minus that of column b-1.
    if (beta.GetDirection() == ScaledMatrix::BACKWARD)
        betaScale = beta.LogScale(b);
    else
        betaScale = (beta.Columns() > 0 ? beta.LogScale(beta.Columns() - 1) : 0.0) - (b > 0 ? beta.LogScale(b - 1) : 0.0);
    return std::log(sum) + alphaScale + betaScale;
}

// Compares object representations, so -0.0 and +0.0 differ, unlike with ==.
bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Stored ranges, used ranges, scales and values of columns [0, n), the ones
// an extension writes, agree to the bit.
void ExpectSameColumns(const ScaledMatrix& a, const ScaledMatrix& b, size_t n, const std::string& what)
{
    // Every row of each column is compared through Get, including rows outside the stored range.
    for (size_t j = 0; j < std::min(n, a.Columns()); ++j) {
        ASSERT_EQ(a.StoredRowRange(j), b.StoredRowRange(j)) << what << " column " << j;
        ASSERT_EQ(a.UsedRowRange(j), b.UsedRowRange(j)) << what << " column " << j;
        ASSERT_TRUE(SameBits(a.LogScale(j), b.LogScale(j))) << what << " column " << j;
        for (size_t i = 0; i < a.Rows(); ++i)
            ASSERT_TRUE(SameBits(a.Get(i, j), b.Get(i, j))) << what << " row " << i << " column " << j;
    }
}

// A read copied from the template with random substitutions, insertions
// and deletions at the given rate.
std::string NoisyCopy(std::mt19937& rng, const std::string& tpl, double rate)
{
    // Each template base draws x. Below rate/3, the base is dropped. Below 2·rate/3, a random base
    // is inserted and a random base replaces it. Below rate, it is replaced by a random base,
    // which may equal the original. Otherwise, it is copied.
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::string read;
    for (const char c : tpl) {
        const double x = u(rng);
        if (x < rate / 3) continue;
        if (x < 2 * rate / 3) read.push_back("ACGT"[rng() % 4]);
        read.push_back(x < rate ? "ACGT"[rng() % 4] : c);
    }
    return read;
}

template <size_t Symbols, bool Rows>
void CompareWithThePlainWay(uint32_t seed, double offPath = 0.05)
{
    std::mt19937 rng(seed);
    const double scoreDiffs[] = {4.0, 12.5, 25.0};
    // compared counts bit-level checks; subnormal counts stored alpha entries that are subnormal.
    int compared = 0, subnormal = 0;
    for (int trial = 0; trial < 30; ++trial) {
        // Templates are 8 to 97 bases long. Every fifth read is unrelated random bases of length J
        // to J+4; the rest are noisy copies at rate 0.02, 0.06 or 0.10.
        const std::string bases = TestFiles::RandomBases(rng, 8 + rng() % 90);
        const std::string read = trial % 5 == 4 ? TestFiles::RandomBases(rng, bases.size() + rng() % 5)
                                                : NoisyCopy(rng, bases, 0.02 + 0.04 * (trial % 3));
        if (read.size() < 2) continue;
        const Template tpl(bases, std::make_unique<TestUtils::FakeModel>());
        const RandomTableRecursor<Symbols, Rows> rec(read, scoreDiffs[trial % 3], rng, offPath);
        const size_t I = read.size(), J = bases.size();
        ScaledMatrix alpha(I + 1, J + 1, ScaledMatrix::FORWARD), beta(I + 1, J + 1, ScaledMatrix::BACKWARD);
        try {
            // A trial whose forward and backward totals disagree beyond 0.0001 is skipped.
            rec.ComputeForwardBackward(tpl, alpha, beta, 0.0001);
        } catch (const Quorin::Exception::AlphaBetaMismatch&) {
            continue;
        }
        for (size_t j = 0; j < alpha.Columns(); ++j)
            for (size_t i = alpha.StoredRowRange(j).first; i < alpha.StoredRowRange(j).second; ++i)
                subnormal += std::fpclassify(alpha.Get(i, j)) == FP_SUBNORMAL;
        // Buffers reused across calls, as an evaluator's are.
        ScaledMatrix ext(I + 1, 8, ScaledMatrix::FORWARD);
        // Reused by every side-by-side call in this trial.
        std::vector<double> scratch;
        for (int k = 0; k < 40; ++k) {
            // Half of them near the start, where scoring extends backwards.
            const size_t pos = rng() % (k % 2 ? J : std::min<size_t>(J, 5));
            const std::string base(1, "ACGT"[rng() % 4]);
            // k % 3 picks the mutation kind. A deletion is two bases long when k % 4 == 1 and pos
            // + 2 < J (for example k = 1 or 13); otherwise it is one base long.
            const Mutation mut = k % 3 == 0   ? Mutation::Insertion(pos, base)
                                 : k % 3 == 1 ? Mutation::Deletion(pos, 1 + (k % 4 == 1 && pos + 2 < J))
                                              : Mutation::Substitution(pos, base);
            const auto view = MutatedTemplate::TryCreate(tpl, mut);
            ASSERT_TRUE(view.has_value());
            const AbstractTemplate& v = *view;
            const std::string what = std::to_string(trial) + " " + std::to_string(k);
            const size_t s = view->MutationStart(), e = view->MutationEnd();
            const int32_t d = view->LengthDiff();

            // Two columns from alpha, joined to beta; and on to the last one.
            if (s > 2) {
                // Both a two-column extension and one that fills the whole eight-column buffer are
                // compared.
                for (const size_t n : {size_t{2}, size_t{8}}) {
                    // A deletion's extension starts one column earlier than other kinds.
                    const size_t c = mut.IsDeletion() ? s - 1 : s;
                    ScaledMatrix plain(I + 1, 8, ScaledMatrix::FORWARD);
                    PlainExtendForward(rec, v, alpha, c, plain, n);
                    ext.SetDirection(ScaledMatrix::FORWARD);
                    rec.ExtendForward(v, alpha, c, ext, n);
                    // Only columns the mutated template has are compared: at most its length + 1 -
                    // c.
                    ExpectSameColumns(ext, plain, std::min(n, v.Length() + 1 - c), "forward " + what);
                    // The join reads beta's column e + 2, which exists only when e + 3 <= J + 1.
                    if (n == 2 && e + 3 <= J + 1) {
                        const double plainJoin = PlainJoin(rec, v, plain, 2, beta, e + 1, e + d + 1);
                        const double joined = rec.JoinForwardBackward(v, ext, 2, beta, e + 1, e + d + 1);
                        ASSERT_TRUE(SameBits(joined, plainJoin)) << "join " << what;
                    }
                    ++compared;
                }
            }
            // Up to eight mutations that all extend from column pos + 1,
            // scored side by side: insertions and substitutions of one base
            // share their first column, and in a run of one base their
            // second one too.
            if (k % 4 == 0 && pos + 1 < J) {
                // There can be up to nine candidates: two deletions, four insertions and three
                // substitutions. After shuffling, a random 1..MaxViews of them are kept.
                std::vector<Mutation> same{Mutation::Deletion(pos + 1, 1)};
                if (pos + 2 < J) same.push_back(Mutation::Deletion(pos + 2, 1));
                for (const char b : std::string("ACGT")) {
                    same.push_back(Mutation::Insertion(pos + 1, b));
                    if (b != bases[pos + 1]) same.push_back(Mutation::Substitution(pos + 1, b));
                }
                std::shuffle(same.begin(), same.end(), rng);
                same.erase(same.begin() + static_cast<std::ptrdiff_t>(1 + rng() % AbstractRecursor::MaxViews),
                           same.end());
                std::vector<MutatedTemplate> views;
                std::vector<const MutatedTemplate*> lanes;
                std::vector<size_t> bs, ts;
                for (const Mutation& m : same) {
                    views.push_back(*MutatedTemplate::TryCreate(tpl, m));
                    const MutatedTemplate& mv = views.back();
                    // A view that fails the same start and end bounds as the single join above is
                    // dropped before its b and t are recorded, so bs, ts and views stay aligned.
                    if (!(mv.MutationStart() > 2 && mv.MutationEnd() + 3 <= J + 1)) {
                        views.pop_back();
                        continue;
                    }
                    bs.push_back(mv.MutationEnd() + 1);
                    ts.push_back(static_cast<size_t>(static_cast<int64_t>(mv.MutationEnd()) + mv.LengthDiff() + 1));
                }
                // Pointers are taken only after views stops growing, because a reallocation would
                // move the earlier views.
                for (const auto& mv : views)
                    lanes.push_back(&mv);
                const size_t c = pos + 1;
                std::vector<double> joined(lanes.size());
                // One call extends all lanes from column c and writes each lane's join into
                // joined; each lane is then checked against a plain two-column extension and join.
                rec.ExtendForwardAndJoin(lanes.data(), lanes.size(), alpha, c, beta, bs.data(), ts.data(), ext,
                                         scratch, joined.data());
                for (size_t l = 0; l < lanes.size(); ++l) {
                    ScaledMatrix plain(I + 1, 8, ScaledMatrix::FORWARD);
                    PlainExtendForward(rec, *lanes[l], alpha, c, plain, 2);
                    const double plainJoin = PlainJoin(rec, *lanes[l], plain, 2, beta, bs[l], ts[l]);
                    ASSERT_TRUE(SameBits(joined[l], plainJoin)) << "side by side " << what << " lane " << l;
                    ++compared;
                }
            }
            // Back from beta to column 0, within the buffer.
            if (e + 3 <= J + 1 && static_cast<int64_t>(e) + d >= 0 && static_cast<int64_t>(e) + d + 1 < 8) {
                // The backward extension writes columns 0..e+d, so it needs e + d >= 0 and e + d +
                // 1 < 8 to fit the buffer.
                ScaledMatrix plain(I + 1, 8, ScaledMatrix::BACKWARD);
                PlainExtendBackward(rec, v, beta, e, plain, d);
                ext.SetDirection(ScaledMatrix::BACKWARD);
                rec.ExtendBackward(v, beta, e, ext, d);
                ExpectSameColumns(ext, plain, static_cast<size_t>(static_cast<int64_t>(e) + d + 1), "backward " + what);
                ++compared;
            }
        }
    }
    // Trials and mutations may be skipped, so this guards against a run that checked almost
    // nothing.
    EXPECT_GT(compared, 500);
    // Only the tiny off-path runs must actually reach subnormal alpha values.
    if (offPath < 1e-30) {
        EXPECT_GT(subnormal, 100);  // products of them are made in integers
    }
}

}  // namespace

// Seeds differ per test, so each table shape sees its own reads and mutations.
TEST(RecursorExtension, AgreesToTheBitWithThePlainWayForBaseSymbols) { CompareWithThePlainWay<4, false>(1); }

TEST(RecursorExtension, AgreesToTheBitWithThePlainWayForPulseWidthSymbols) { CompareWithThePlainWay<12, false>(2); }

TEST(RecursorExtension, AgreesToTheBitWithThePlainWayWithEmissionRows) { CompareWithThePlainWay<12, true>(3); }

// An off-path emission of 1e-40 drives many alpha entries into the subnormal range.
TEST(RecursorExtension, AgreesToTheBitWithThePlainWayOverSubnormalValues)
{
    CompareWithThePlainWay<4, false>(4, 1e-40);
    CompareWithThePlainWay<12, true>(5, 1e-40);
}
