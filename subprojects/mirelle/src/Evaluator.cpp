/*
 * Scores one read against a template through scaled forward (alpha) and backward (beta) matrices,
 * and scores candidate mutations by recomputing a few columns and joining them to the stored
 * matrices. EvaluatorCore owns the template, its recursor, the matrices, the record of its last
 * fill and the masked stretches. Evaluator wraps one core with a state, and the core is dropped as
 * soon as the state leaves VALID. Shelving frees the matrices but keeps the likelihood, and
 * Restore refills them. A new evaluator may take a donor's matrices when its inputs match bit for
 * bit.
 */
#include <quorin/consensus/Evaluator.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include <quorin/consensus/Align.h>
#include <quorin/consensus/AlignedPair.h>
#include <quorin/consensus/BasicDenseMatrix.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/exception/InvalidEvaluatorException.h>
#include <quorin/exception/StateError.h>
#include <quorin/logging/Logging.h>

#include "EvaluatorCore.h"
#include "consensus/TemplateSites.h"

namespace Quorin {
namespace Consensus {
namespace {

// Returned by every score accessor of an evaluator that is not valid.
constexpr double NegInf = -std::numeric_limits<double>::infinity();
// Width of the extend buffer. MutatedLL's backward case subtracts a column's scale only when that
// column lies inside these 8.
constexpr size_t ExtendColumns = 8;
// The agreement a new evaluator's fills reach; edits refill to 0.001.
constexpr double ConstructionTolerance = 0.0001;

// Bases written minus bases replaced. A one-base substitution gives 0, deleting 2 bases gives -2
// and inserting 3 gives +3. boost::numeric_cast throws if a size does not fit in int32_t.
int32_t NetChange(const Mutation& mut)
{
    return boost::numeric_cast<int32_t>(mut.Bases().size()) - boost::numeric_cast<int32_t>(mut.Length());
}

}  // namespace

// ---------------------------------------------------------------- EvaluatorCore

EvaluatorCore::EvaluatorCore(std::unique_ptr<AbstractTemplate> t, const Data::MappedRead& read, double diff,
                             double tolerance)
    : tpl(std::move(t))
    , recursor(tpl->CreateRecursor(read, diff))
    , alpha(read.Seq.size() + 1, tpl->Length() + 1, ScaledMatrix::FORWARD)
    , beta(read.Seq.size() + 1, tpl->Length() + 1, ScaledMatrix::BACKWARD)
    , extendBuffer(read.Seq.size() + 1, ExtendColumns, ScaledMatrix::FORWARD)
    , numFlipFlops(0)
    , lastFlipFlops(0)
    , lastTolerance(tolerance)
    , scoreDiff(diff)
{
    // lastFlipFlops mirrors the first count, so that a later donor construction can hand it on.
    numFlipFlops = FillAndKeepRecord(tolerance);
    lastFlipFlops = numFlipFlops;
}

// Takes the donor's matrices and fill record by move, which leaves the donor without them. This is
// only correct after CanGiveMatrices has accepted the same template, read and diff, so the fill
// would be identical.
EvaluatorCore::EvaluatorCore(std::unique_ptr<AbstractTemplate> t, const Data::MappedRead& read, double diff,
                             EvaluatorCore& donor)
    : tpl(std::move(t))
    , recursor(tpl->CreateRecursor(read, diff))
    , alpha(std::move(donor.alpha))
    , beta(std::move(donor.beta))
    , extendBuffer(read.Seq.size() + 1, ExtendColumns, ScaledMatrix::FORWARD)
    , numFlipFlops(donor.lastFlipFlops)
    , lastFlipFlops(donor.lastFlipFlops)
    , lastTolerance(donor.lastTolerance)
    , fillRecord(std::move(donor.fillRecord))
    , scoreDiff(diff)
{
}

bool EvaluatorCore::CanGiveMatrices(const AbstractTemplate& other, const Data::MappedRead& read, double diff,
                                    double tolerance) const
{
    // Compared to the bit: the same inputs give the same fills.
    using detail::SameBits;
    // A shelved core has released its matrices, so it has nothing to give.
    if (shelved) return false;
    const Data::MappedRead& mine = Read();
    if (!SameBits(diff, scoreDiff) || lastTolerance < tolerance || mine.Strand != read.Strand ||
        mine.Seq != read.Seq || mine.IPD != read.IPD || mine.PulseWidth != read.PulseWidth ||
        mine.Chemistry != read.Chemistry || mine.Name != read.Name)
        return false;
    const Data::SNR& a = mine.SignalToNoise;
    const Data::SNR& b = read.SignalToNoise;
    if (!SameBits(a.A, b.A) || !SameBits(a.C, b.C) || !SameBits(a.G, b.G) || !SameBits(a.T, b.T)) return false;
    const size_t J = tpl->Length();
    if (other.Length() != J) return false;
    for (size_t j = 0; j < J; ++j)
        if (!detail::SameSite(tpl->Position(j), other.Position(j))) return false;
    // The agreement the fill stopped at, measured as the loop measures it.
    const size_t I = ReadLength();
    const double logMean = recursor->CounterWeightSum(I);
    const double alphaLL = std::log(alpha.Get(I, J)) + alpha.TotalLogScale() + logMean;
    const double betaLL = std::log(beta.Get(0, 0)) + beta.TotalLogScale() + logMean;
    // A non-finite betaLL could make the ratio test meaningless, so it is refused separately.
    return std::abs(1.0 - alphaLL / betaLL) <= tolerance && std::isfinite(betaLL);
}

EvaluatorCore::EvaluatorCore(const EvaluatorCore& other) : EvaluatorCore(other, false) {}

EvaluatorCore::EvaluatorCore(const EvaluatorCore& other, Shelved) : EvaluatorCore(other, true) {}

// Clones the template with a model built for the same read. When shelving, the matrices are 0x0
// and the likelihood and byte count are captured from the source first. Copying an already shelved
// core carries over its saved values.
EvaluatorCore::EvaluatorCore(const EvaluatorCore& other, const bool shelve)
    : tpl(other.tpl->Clone(ModelRegistry::CreateForRead(other.Read())))
    , recursor(tpl->CreateRecursor(other.Read(), other.scoreDiff))
    , maskedIntervals(other.maskedIntervals)
    , alpha(shelve ? ScaledMatrix(0, 0, ScaledMatrix::FORWARD) : other.alpha)
    , beta(shelve ? ScaledMatrix(0, 0, ScaledMatrix::BACKWARD) : other.beta)
    , extendBuffer(shelve ? ScaledMatrix(0, 0, ScaledMatrix::FORWARD) : other.extendBuffer)
    , numFlipFlops(other.numFlipFlops)
    , lastFlipFlops(other.lastFlipFlops)
    , lastTolerance(other.lastTolerance)
    , fillRecord(other.fillRecord)
    , scoreDiff(other.scoreDiff)
    , shelved(shelve || other.shelved)
    , shelvedLL(shelve ? other.LL() : other.shelvedLL)
    , shelvedBytes(shelve ? other.FilledMatrixBytes() : other.shelvedBytes)
{
}

// Beta's top-left cell holds the whole read's probability in scaled form. Its log plus the
// accumulated scales plus the counterweight sum give the log-likelihood.
double EvaluatorCore::LL() const
{
    if (shelved) return shelvedLL;
    return std::log(beta.Get(0, 0)) + beta.TotalLogScale() + recursor->CounterWeightSum(ReadLength());
}

void EvaluatorCore::Shelve()
{
    if (shelved) return;
    // LL reads beta, so it must be saved before the storage is released below.
    shelvedLL = LL();
    shelvedBytes = MatrixBytes();
    alpha.ReleaseStorage();
    beta.ReleaseStorage();
    extendBuffer.ReleaseStorage();
    shelved = true;
}

void EvaluatorCore::Restore()
{
    if (!shelved) return;
    // With a fill record, again=true replays the same fill, so the likelihood should match the
    // saved one bit for bit. Fill clears the shelved flag.
    Fill(lastTolerance, true);
    assert(detail::SameBits(LL(), shelvedLL));
}

size_t EvaluatorCore::MatrixBytes() const
{
    return alpha.HeapBytes() + beta.HeapBytes() + extendBuffer.HeapBytes();
}

std::pair<double, double> EvaluatorCore::NormalParameters() const { return tpl->NormalParameters(); }

double EvaluatorCore::ZScore() const
{
    const auto params = NormalParameters();
    // Standardises the likelihood, taking the second normal parameter as a variance.
    return (LL() - params.first) / std::sqrt(params.second);
}

namespace {

// Where a mutation's score comes from two forward columns joined to beta:
// the first column c, beta's column b and the template column t of the join.
struct ForwardJoin
{
    size_t c, b, t;
};

// Only a mutation that starts after column 2 and ends at least 3 columns before beta's end can be
// scored by extending two forward columns and joining them to beta. For a substitution at 5, c=5,
// b=6 and t=6. For a deletion at 5 with LengthDiff -1, c=4 and t=5.
std::optional<ForwardJoin> ForwardJoinOf(const MutatedTemplate& v, const Mutation& mut, size_t betaColumns)
{
    const size_t s = v.MutationStart();
    const size_t e = v.MutationEnd();
    if (!(s > 2 && e + 3 <= betaColumns)) return std::nullopt;
    const auto t = static_cast<size_t>(static_cast<int64_t>(e) + v.LengthDiff() + 1);
    return ForwardJoin{mut.IsDeletion() ? s - 1 : s, e + 1, t};
}

}  // namespace

double EvaluatorCore::MutatedLL(const Mutation& mut)
{
    // A masked mutation, or one outside this template's window, leaves the score unchanged.
    if (IsMasked(mut)) return LL();
    const auto view = MutatedTemplate::TryCreate(*tpl, mut);
    if (!view) return LL();
    return MutatedLL(*view, mut);
}

// Chooses among four cases by how close the mutation lies to the template's ends. In the interior
// it extends two forward columns and joins them to beta. Near the end it extends forward to the
// last column. Near the start it extends backward from e. Near both ends it runs a full forward
// pass over the mutated template. Every case adds the counterweight sum at the end.
double EvaluatorCore::MutatedLL(const MutatedTemplate& v, const Mutation& mut)
{
    if (shelved) Restore();
    const size_t s = v.MutationStart();
    const size_t e = v.MutationEnd();
    const int32_t d = v.LengthDiff();
    const size_t N = beta.Columns();
    const size_t I = ReadLength();
    ScaledMatrix& X = extendBuffer;

    double x;
    if (const auto fj = ForwardJoinOf(v, mut, N)) {
        const size_t c = fj->c;
        X.SetDirection(ScaledMatrix::FORWARD);
        recursor->ExtendForward(v, alpha, c, X, 2);
        // The join is scaled relative to column c, so alpha's accumulated scale up to c-1 is added
        // back.
        x = recursor->JoinForwardBackward(v, X, 2, beta, fj->b, fj->t) + (c > 0 ? alpha.LogScale(c - 1) : 0.0);
    } else if (s > 2) {
        const size_t c = s - 1;
        const size_t n = v.Length() - c;
        X.SetDirection(ScaledMatrix::FORWARD);
        // n+1 columns run from c through the mutated template's last column, so X(I, n) is the
        // complete forward probability.
        recursor->ExtendForward(v, alpha, c, X, n + 1);
        x = std::log(X.Get(I, n)) + alpha.LogScale(c - 1) + X.LogScale(n);
    } else if (e + 3 <= N) {
        X.SetDirection(ScaledMatrix::BACKWARD);
        recursor->ExtendBackward(v, beta, e, X, d);
        const size_t after = static_cast<size_t>(static_cast<int64_t>(e) + d + 1);
        // The backward buffer's scale at column after would count twice against beta's scale from
        // e+1, so it is removed when it lies inside the buffer.
        x = std::log(X.Get(0, 0)) + beta.LogScale(e + 1) + X.LogScale(0) -
            (after < ExtendColumns ? X.LogScale(after) : 0.0);
    } else {
        ScaledMatrix T(I + 1, v.Length() + 1, ScaledMatrix::FORWARD);
        recursor->ComputeForward(v, ScaledMatrix::Empty(), T);
        x = std::log(T.Get(I, v.Length())) + T.TotalLogScale();
    }
    return x + recursor->CounterWeightSum(I);
}

// Results land in out in input order even though scoring is batched. Each run holds views
// extending from the same alpha column c, and the at array remembers each view's output index. Any
// mutation that cannot be joined forward first flushes every open run, so exceptions and results
// follow input order.
void EvaluatorCore::MutatedLLs(const Mutation* muts, const size_t n, double* out)
{
    if (shelved) Restore();
    constexpr size_t Views = AbstractRecursor::MaxViews;
    // Views of one column are scored together. Candidates come position by
    // position: a position's insertions and substitutions extend from its
    // column, and so does the deletion of the next position, which comes
    // after that position's insertions. Two runs are open at a time, so that
    // all of them meet in one.
    struct Run
    {
        size_t c = 0, m = 0;
        const MutatedTemplate* views[Views];
        size_t slots[Views], betaColumns[Views], tplColumns[Views], at[Views];
    };
    // Two open runs hold at most 2 x (Views - 1) views between mutations:
    // a slot is always free for the next mutation's.
    constexpr size_t Slots = 2 * Views;
    // The free mask is a uint32_t with one bit per view slot.
    static_assert(Slots <= 32, "free slots are bits of a word");
    std::optional<MutatedTemplate> views[Slots];
    // All Slots bits are set, meaning every slot starts free.
    uint32_t free = (uint32_t{1} << Slots) - 1;
    Run runs[2];
    size_t oldest = 0, open = 0;  // runs[oldest] opened before the other
    double joined[Views];
    const double cw = recursor->CounterWeightSum(ReadLength());
    auto score = [&](Run& r) {
        if (r.m == 0) return;
        recursor->ExtendForwardAndJoin(r.views, r.m, alpha, r.c, beta, r.betaColumns, r.tplColumns, extendBuffer,
                                       laneBuffer, joined);
        for (size_t k = 0; k < r.m; ++k) {
            out[r.at[k]] = joined[k] + (r.c > 0 ? alpha.LogScale(r.c - 1) : 0.0) + cw;
            free |= uint32_t{1} << r.slots[k];
        }
        r.m = 0;
    };
    auto scoreOldest = [&]() {
        score(runs[oldest]);
        oldest ^= 1;
        --open;
    };
    for (size_t k = 0; k < n; ++k) {
        // The lowest free slot. Per the comment above, free is never zero here, which
        // __builtin_ctz requires.
        const auto slot = static_cast<size_t>(__builtin_ctz(free));
        std::optional<MutatedTemplate>& view = views[slot];
        // The slot may hold a view from an earlier, already scored run. Its bit is free again, so
        // it can be overwritten.
        view.reset();
        std::optional<ForwardJoin> fj;
        if (!IsMasked(muts[k])) {
            MutatedTemplate::TryCreateIn(view, *tpl, muts[k]);
            if (view) fj = ForwardJoinOf(*view, muts[k], beta.Columns());
        }
        if (!fj) {
            // In order: a mutation scored alone waits for the runs before it.
            while (open > 0)
                scoreOldest();
            out[k] = view ? MutatedLL(*view, muts[k]) : LL();
            continue;
        }
        // A candidate that shares its column with an open run joins that run, so one forward
        // extension serves both.
        Run* found = nullptr;
        for (size_t q = 0; q < open && found == nullptr; ++q)
            if (runs[(oldest + q) % 2].c == fj->c) found = &runs[(oldest + q) % 2];
        if (found == nullptr) {
            // A new run, in the place of the oldest one when two are open.
            if (open == 2) scoreOldest();
            found = &runs[(oldest + open) % 2];
            found->c = fj->c;
            ++open;
        }
        Run& run = *found;
        // A slot is claimed only once its view sits in a run. Views scored alone never claim a
        // slot and are reset on the next pass.
        free &= ~(uint32_t{1} << slot);
        run.slots[run.m] = slot;
        run.views[run.m] = &*view;
        run.betaColumns[run.m] = fj->b;
        run.tplColumns[run.m] = fj->t;
        run.at[run.m] = k;
        // A full run is scored at once and stays open for more of its column.
        if (++run.m == Views) score(run);
    }
    // Flushes what remains, oldest first.
    while (open > 0)
        scoreOldest();
}

std::vector<TemplateSite> EvaluatorCore::SitesBeforeEdit() const
{
    std::vector<TemplateSite> sites;
    // Sites are returned only when the last fill noted something. An empty result makes Refill do
    // a full fill.
    if (!fillRecord || (fillRecord->backward.states.empty() && fillRecord->forward.states.empty())) return sites;
    const size_t J = tpl->Length();
    sites.reserve(J);
    for (size_t i = 0; i < J; ++i)
        sites.push_back(tpl->Position(i));
    return sites;
}

void EvaluatorCore::Refill(const std::vector<TemplateSite>& before)
{
    // Edits refill at 0.001, looser than the construction tolerance.
    constexpr double tolerance = 0.001;
    if (before.empty() || !fillRecord) {
        Fill(tolerance);
        return;
    }
    // The note stays alive through the fill that replaces it.
    const std::shared_ptr<const FillNote> note = fillRecord;
    // The sites from before the edit and the current template tell the fill which stretch changed
    // since the note was taken.
    const EditedTemplate edited = EditedSince(*note, before, *tpl);
    Fill(tolerance, false, &edited);
}

void EvaluatorCore::Fill(const double tolerance, const bool again, const EditedTemplate* edited)
{
    const size_t I = ReadLength();
    const size_t J = tpl->Length();
    // Resizes to the current read and template lengths, since an edit may have changed the
    // template length.
    alpha.Reset(I + 1, J + 1);
    beta.Reset(I + 1, J + 1);
    extendBuffer.Reset(I + 1, ExtendColumns);
    lastTolerance = tolerance;
    // Replay is used only by Restore. A missing record falls back to a fresh fill.
    if (again && fillRecord) {
        // The same fill, from where its first pair went over the limit:
        // that pair and the fill after it are the widest of the loop.
        lastFlipFlops = recursor->FillFromRecord(*tpl, alpha, beta, tolerance, *fillRecord);
    } else {
        lastFlipFlops = FillAndKeepRecord(tolerance, edited);
    }
    shelved = false;
}

int EvaluatorCore::FillAndKeepRecord(const double tolerance, const EditedTemplate* edited)
{
    // Noted into this thread's buffer and kept at its exact size: most
    // fills note nothing, and a phase keeps the notes of all its reads.
    thread_local FillNote noted;
    const int flipflops = recursor->ComputeForwardBackwardAndNote(*tpl, alpha, beta, tolerance, noted, edited);
    // An empty note drops the record, which later makes SitesBeforeEdit return nothing.
    if (noted.empty())
        fillRecord.reset();
    else
        fillRecord = std::make_shared<const FillNote>(noted);
    return flipflops;
}

bool EvaluatorCore::ApplyMutation(const Mutation& mut)
{
    // The sites must be read before the template changes, because Refill compares against them.
    // The refill runs only when the template was actually touched.
    const std::vector<TemplateSite> before = SitesBeforeEdit();
    const bool touched = tpl->ApplyMutation(mut);
    if (touched) Refill(before);
    // The masked stretches are in consensus coordinates: they move with an
    // edit before them even when the window's records stay as they were.
    ShiftMaskedIntervals({mut});
    return touched;
}

bool EvaluatorCore::ApplyMutations(std::vector<Mutation>& muts)
{
    const std::vector<TemplateSite> before = SitesBeforeEdit();
    const bool touched = tpl->ApplyMutations(muts);
    if (touched) Refill(before);
    // The masked stretches are in consensus coordinates: they move with an
    // edit before them even when the window's records stay as they were.
    ShiftMaskedIntervals(muts);
    return touched;
}

// A substitution or deletion is masked when its start lies in a stretch. An insertion at p falls
// between sites p-1 and p, so both must be masked; at p=0 only p is checked. With [10,20), an
// insertion at 10 is not masked but one at 11 is.
bool EvaluatorCore::IsMasked(const Mutation& mut) const
{
    auto contains = [this](size_t p) {
        for (const auto& iv : maskedIntervals)
            if (iv.first <= p && p < iv.second) return true;
        return false;
    };
    const size_t p = mut.Start();
    if (!mut.IsInsertion()) return contains(p);
    return contains(p) && (p == 0 || contains(p - 1));
}

void EvaluatorCore::AddMaskedInterval(Interval interval)
{
    // Empty or reversed intervals are ignored.
    if (interval.first >= interval.second) return;
    maskedIntervals.push_back(interval);
    std::sort(maskedIntervals.begin(), maskedIntervals.end());
    // Merges overlapping and touching stretches: [1,5) and [5,8) become [1,8), because 5 <= 5.
    std::vector<Interval> merged;
    for (const auto& iv : maskedIntervals) {
        if (!merged.empty() && iv.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, iv.second);
        else
            merged.push_back(iv);
    }
    maskedIntervals.swap(merged);
}

// Mutations ending at or before a stretch move both of its ends, and those starting inside it move
// only its end. One that straddles the start counts in neither. With [10,20), deleting [3,5) and
// inserting 3 bases at 12 gives [8,21). The begin is clamped at 0, stretches that become empty
// vanish, and the rest are re-merged.
void EvaluatorCore::ShiftMaskedIntervals(const std::vector<Mutation>& sorted)
{
    if (maskedIntervals.empty()) return;
    std::vector<Interval> old;
    old.swap(maskedIntervals);
    for (const auto& iv : old) {
        int64_t before = 0, inside = 0;
        for (const auto& mut : sorted) {
            if (mut.End() <= iv.first)
                before += NetChange(mut);
            else if (iv.first <= mut.Start() && mut.Start() < iv.second)
                inside += NetChange(mut);
        }
        const int64_t b = std::max<int64_t>(0, static_cast<int64_t>(iv.first) + before);
        const int64_t e = static_cast<int64_t>(iv.second) + before + inside;
        if (e > b) AddMaskedInterval({static_cast<size_t>(b), static_cast<size_t>(e)});
    }
}

// Marks template stretches where the read disagrees often. Indels are justified left on the
// forward strand and right on the reverse strand, so that the two strands place them alike.
void EvaluatorCore::MaskIntervals(size_t radius, double maxErrRate)
{
    const Data::MappedRead& read = Read();
    LRType direction;
    switch (read.Strand) {
        case Data::StrandType::FORWARD:
            direction = LRType::LEFT;
            break;
        case Data::StrandType::REVERSE:
            direction = LRType::RIGHT;
            break;
        case Data::StrandType::UNMAPPED:
            throw Exception::InvalidEvaluatorException("Unmapped read in interval masking");
        default:
            throw std::runtime_error("Unknown StrandType");
    }
    const std::unique_ptr<AlignedPair> aln(AlignInLinearSpace(tpl->Text(), read.Seq, AlignSetup::Default()));
    aln->Justify(direction);

    std::vector<int> errs;
    int pending = 0;
    // Each M, R or D closes one template site and is charged the insertions pending before it, and
    // D and R count one error more. This yields one error count per template base.
    for (const char c : aln->Transcript()) {
        switch (c) {
            case 'I':
                ++pending;
                break;
            case 'D':
            case 'R':
                ++pending;
                errs.push_back(pending);
                pending = 0;
                break;
            case 'M':
                errs.push_back(pending);
                pending = 0;
                break;
            default:
                throw std::runtime_error("unknown value in Transcript");
        }
    }
    // Insertions after the last site are charged to that site.
    if (pending > 0 && !errs.empty()) errs.back() += pending;
    const size_t n = tpl->Length();
    if (errs.size() != n) throw std::runtime_error("|errsBySite| != |tpl|");

    for (size_t i = 0; i < n; ++i) {
        const size_t begin = i >= radius ? i - radius : 0;
        const size_t end = std::min(n, i + radius + 1);
        int count = 0;
        for (size_t k = begin; k < end; ++k)
            count += errs[k];
        // The window is clipped at the ends. With radius 2 at i=0 it spans 3 sites, so one error
        // there gives a rate of 0.333.
        const double rate = static_cast<double>(count) / static_cast<double>(end - begin);
        // Shifted by the template's start into consensus coordinates, the frame that
        // ShiftMaskedIntervals and IsMasked use.
        if (rate >= maxErrRate) AddMaskedInterval({begin + tpl->Start(), end + tpl->Start()});
    }
}

// ---------------------------------------------------------------- Evaluator

Evaluator::Evaluator(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read, double minZScore,
                     double scoreDiff)
    : state_(EvaluatorState::VALID)
{
    try {
        impl_ = std::make_unique<EvaluatorCore>(std::move(tpl), read, scoreDiff, ConstructionTolerance);
    } catch (const Exception::StateError& e) {
        Status(e.State());
        return;
    }
    CheckZScore(minZScore, read.Chemistry);
}

Evaluator::Evaluator(std::unique_ptr<AbstractTemplate> tpl, const Data::MappedRead& read, double minZScore,
                     double scoreDiff, Evaluator& donor)
    : state_(EvaluatorState::VALID)
{
    // Falls back to an independent fill when the donor cannot give its matrices.
    if (!donor.IsValid() || !donor.impl_->CanGiveMatrices(*tpl, read, scoreDiff, ConstructionTolerance)) {
        *this = Evaluator(std::move(tpl), read, minZScore, scoreDiff);
        return;
    }
    impl_ = std::make_unique<EvaluatorCore>(std::move(tpl), read, scoreDiff, *donor.impl_);
    // The donor is left with no core and marked released, so it never reads the moved-from
    // matrices.
    donor.impl_.reset();
    donor.state_ = EvaluatorState::MANUALLY_RELEASED;
    CheckZScore(minZScore, read.Chemistry);
}

// Builds a coreless evaluator holding only a non-valid state.
Evaluator::Evaluator(EvaluatorState state) : state_(state)
{
    if (state == EvaluatorState::VALID)
        throw std::invalid_argument("cannot initialize a dummy Evaluator with VALID state");
}

Evaluator::Evaluator(Evaluator&& other) noexcept : impl_(std::move(other.impl_)), state_(other.state_) {}

Evaluator& Evaluator::operator=(Evaluator&& other) noexcept
{
    impl_.reset();
    impl_ = std::move(other.impl_);
    state_ = other.state_;
    return *this;
}

Evaluator::~Evaluator() = default;

Evaluator Evaluator::Clone() const
{
    if (!IsValid()) return Evaluator(state_);
    // The copy is created coreless and its state set directly. Going through Status would drop the
    // new core again.
    Evaluator copy(EvaluatorState::INVALID);
    copy.impl_ = std::make_unique<EvaluatorCore>(*impl_);
    copy.state_ = state_;
    return copy;
}

Evaluator Evaluator::ShelvedClone() const
{
    if (!IsValid()) return Evaluator(state_);
    Evaluator copy(EvaluatorState::INVALID);
    // The shelved copy keeps the likelihood and byte count without allocating matrices.
    copy.impl_ = std::make_unique<EvaluatorCore>(*impl_, EvaluatorCore::Shelved{});
    copy.state_ = state_;
    return copy;
}

void Evaluator::Shelve()
{
    if (IsValid()) impl_->Shelve();
}

void Evaluator::Restore()
{
    if (IsValid()) impl_->Restore();
}

bool Evaluator::IsShelved() const { return IsValid() && impl_->IsShelved(); }

size_t Evaluator::MatrixBytes() const { return IsValid() ? impl_->MatrixBytes() : 0; }

size_t Evaluator::FilledMatrixBytes() const { return IsValid() ? impl_->FilledMatrixBytes() : 0; }

// Guards accessors that hand out matrices, which have no storage while shelved.
const EvaluatorCore& Evaluator::Filled(const char* what) const
{
    if (impl_->IsShelved())
        throw std::logic_error(std::string(what) + ": the evaluator's matrices are shelved; restore it first");
    return *impl_;
}

void Evaluator::CheckZScore(double minZScore, const std::string& chemistry)
{
    // The check applies only to chemistries containing "K1-R1". A NaN minimum or one at or below
    // -100 disables it.
    if (chemistry.find("K1-R1") == std::string::npos || std::isnan(minZScore) || !(minZScore > -100.0)) return;
    const double z = ZScore();
    // Failing moves the evaluator to POOR_ZSCORE and drops its core.
    if (!std::isfinite(z) || z < minZScore) Status(EvaluatorState::POOR_ZSCORE);
}

Data::StrandType Evaluator::Strand() const
{
    return IsValid() ? impl_->Read().Strand : Data::StrandType::UNMAPPED;
}

std::string Evaluator::ReadName() const { return IsValid() ? impl_->Read().Name : "*Inactive evaluator*"; }

double Evaluator::LL() const { return IsValid() ? impl_->LL() : NegInf; }

std::pair<double, double> Evaluator::NormalParameters() const
{
    return IsValid() ? impl_->NormalParameters() : std::make_pair(NegInf, NegInf);
}

double Evaluator::ZScore() const { return IsValid() ? impl_->ZScore() : NegInf; }

// In the code here, only the constructors set numFlipFlops, so this reports the construction fill,
// or the donor's last fill. Refills update only lastFlipFlops.
int Evaluator::NumFlipFlops() const { return IsValid() ? impl_->numFlipFlops : 0; }

const ScaledMatrix& Evaluator::Alpha() const
{
    return IsValid() ? Filled("Evaluator::Alpha").alpha : ScaledMatrix::Empty();
}

const ScaledMatrix& Evaluator::Beta() const
{
    return IsValid() ? Filled("Evaluator::Beta").beta : ScaledMatrix::Empty();
}

size_t Evaluator::TemplateLength() const { return IsValid() ? impl_->tpl->Length() : 0; }

namespace {

// STORED copies the scaled values. The log forms add each column's log scale. LOG_UNWEIGHTED also
// adds the counterweight sum of the rows the matrix covers: row i going forward, rows-1-i going
// backward.
std::unique_ptr<BasicDenseMatrix> Densify(const ScaledMatrix& m, const AbstractRecursor& recursor,
                                          Evaluator::DenseForm form, bool forward)
{
    const size_t rows = m.Rows(), cols = m.Columns();
    auto dense = std::make_unique<BasicDenseMatrix>(rows, cols);
    for (size_t i = 0; i < rows; ++i)
        for (size_t j = 0; j < cols; ++j) {
            double v = m.Get(i, j);
            if (form != Evaluator::DenseForm::STORED) {
                v = std::log(v) + m.LogScale(j);
                if (form == Evaluator::DenseForm::LOG_UNWEIGHTED)
                    v += recursor.CounterWeightSum(forward ? i : rows - 1 - i);
            }
            dense->Set(i, j, v);
        }
    return dense;
}

}  // namespace

std::unique_ptr<BasicDenseMatrix> Evaluator::AlphaDense(DenseForm form) const
{
    if (!IsValid()) return nullptr;
    return Densify(Filled("Evaluator::AlphaDense").alpha, *impl_->recursor, form, true);
}

std::unique_ptr<BasicDenseMatrix> Evaluator::BetaDense(DenseForm form) const
{
    if (!IsValid()) return nullptr;
    return Densify(Filled("Evaluator::BetaDense").beta, *impl_->recursor, form, false);
}

double Evaluator::MutatedLL(const Mutation& mut)
{
    if (!IsValid()) return NegInf;
    double result;
    // Mutations that replace and write at most one base each use the column method. Larger ones
    // get a temporary core filled over the mutated template, and its likelihood is used.
    if (mut.Length() <= 1 && mut.Bases().size() <= 1) {
        result = impl_->MutatedLL(mut);
    } else {
        const auto view = MutatedTemplate::TryCreate(*impl_->tpl, mut);
        // A mutation with no part in this read's window leaves its score as it is.
        if (!view) return impl_->LL();
        EvaluatorCore temporary(std::make_unique<MutatedTemplate>(*view), impl_->Read(), impl_->scoreDiff, 0.0001);
        result = temporary.LL();
    }
    // An infinite score invalidates the evaluator and throws.
    if (std::isinf(result)) FailOnInfinite();
    return result;
}

namespace {

// The mutations the evaluator's core scores from a few recomputed columns.
bool IsSmall(const Mutation& mut) { return mut.Length() <= 1 && mut.Bases().size() <= 1; }

}  // namespace

// Consecutive small mutations are handed to the core as one batch, and the others are scored one
// by one. at always holds the index being handled, so a caller catching a throw knows which
// mutation failed; every one before it was scored.
void Evaluator::MutatedLLs(const Mutation* muts, const size_t n, double* out, size_t& at)
{
    at = 0;
    while (at < n) {
        if (!IsValid() || !IsSmall(muts[at])) {
            out[at] = MutatedLL(muts[at]);
            ++at;
            continue;
        }
        size_t end = at + 1;
        while (end < n && IsSmall(muts[end]))
            ++end;
        bool scored = true;
        try {
            impl_->MutatedLLs(muts + at, end - at, out + at);
        } catch (...) {
            scored = false;
        }
        if (!scored) {
            // Once more one at a time, so that the failure comes from the
            // mutation that causes it, after those before it.
            for (; at < end; ++at)
                out[at] = MutatedLL(muts[at]);
            continue;
        }
        for (; at < end; ++at)
            if (std::isinf(out[at])) FailOnInfinite();
    }
}

void Evaluator::FailOnInfinite()
{
    // The name is read first, since an invalidated evaluator reports a placeholder name.
    const std::string name = ReadName();
    Invalidate();
    throw Exception::InvalidEvaluatorException("negative inf in mutation testing: '" + name + "'");
}

bool Evaluator::ApplyMutation(const Mutation& mut)
{
    if (!IsValid()) return false;
    try {
        return impl_->ApplyMutation(mut);
    } catch (const Exception::StateError& e) {
        Status(e.State());
        return false;
    }
}

bool Evaluator::ApplyMutations(std::vector<Mutation>& muts)
{
    if (!IsValid()) return false;
    try {
        return impl_->ApplyMutations(muts);
    } catch (const Exception::StateError& e) {
        Status(e.State());
        return false;
    }
}

void Evaluator::Release() { Status(EvaluatorState::MANUALLY_RELEASED); }

void Evaluator::Invalidate() { Status(EvaluatorState::INVALID); }

// Only the first change away from VALID sticks. Later calls are logged and ignored, and any
// non-valid state drops the core.
EvaluatorState Evaluator::Status(EvaluatorState state)
{
    if (!IsValid())
        QR_LOG_ERROR << "Log this behaviour and return";
    else
        state_ = state;
    if (!IsValid()) impl_.reset();
    return state_;
}

void Evaluator::MaskIntervals(size_t radius, double maxErrRate)
{
    if (IsValid()) impl_->MaskIntervals(radius, maxErrRate);
}

}  // namespace Consensus
}  // namespace Quorin
