/*
 * Builds and edits the templates that reads are scored against. AbstractTemplate keeps a window
 * [start, end) of at least two positions, whose bounds move with each mutation unless pinned.
 * Template owns its sites as small codes into a per-template table: 16 context sites for the
 * A/C/G/T pairs, 4 lone sites, then every other distinct site in the order met. After each edit
 * only the sites whose following base changed are re-interned. MutatedTemplate is a view of one
 * mutation over a master, holding only the few sites the edit changes plus the shift it brings.
 */
#include <quorin/consensus/AbstractTemplate.h>
#include <quorin/consensus/MutatedTemplate.h>
#include <quorin/consensus/Template.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/numeric/conversion/cast.hpp>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/exception/StateError.h>

#include "TemplateSites.h"

namespace Quorin {
namespace Consensus {
namespace detail {

TemplateSite ContextSite(const ModelConfig& model, const char first, const char second)
{
    return model.BuildPositions(std::string{first, second}).front();
}

TemplateSite LastSite(const char base)
{
    return TemplateSite{base, AsciiToNcbi4na(base, true), 1.0, 0.0, 0.0, 0.0};
}

// boost::numeric_cast throws its overflow error above INT32_MAX, so a text of 2^31 bases fails
// here rather than wrapping.
int32_t CheckedLength(const size_t n) { return boost::numeric_cast<int32_t>(n); }

}  // namespace detail

using detail::CheckedLength;
using detail::ContextSite;
using detail::LastSite;

namespace {

[[noreturn]] void BadMutationType()
{
    throw std::invalid_argument(
        "invalid mutation type! must be DELETION, INSERTION, or SUBSTITUTION");
}

// p * x, taking 0 * anything as 0 so that a move the model never takes adds
// nothing (rather than 0 * -inf).
double Weighted(const double p, const double x) { return p == 0.0 ? 0.0 : p * x; }

}  // namespace

// ---- AbstractTemplate ----

AbstractTemplate::AbstractTemplate(const size_t start, const size_t end, const bool pinStart,
                                   const bool pinEnd)
    : start_{start}, end_{end}, pinStart_{pinStart}, pinEnd_{pinEnd}
{
    // end < start is tested first so that the unsigned end - start cannot wrap; a window of start
    // 5, end 6 has one position and is refused.
    if (end < start || end - start < 2) throw Exception::TemplateTooSmall();
}

bool AbstractTemplate::ApplyMutations(std::vector<Mutation>& muts)
{
    // Mutations are applied from the last in MutationOrder back to the first, so each edit leaves
    // the positions of those still to apply unmoved.
    std::sort(muts.begin(), muts.end(), MutationOrder);
    bool touched = false;
    // |= rather than || so that every mutation is applied, not just those before the first that
    // lands.
    for (auto it = muts.crbegin(); it != muts.crend(); ++it)
        touched |= ApplyMutation(*it);
    return touched;
}

bool AbstractTemplate::InWindow(const size_t begin, const size_t end) const
{
    // A pinned bound accepts a mutation on that side wherever it lies; an unpinned start needs the
    // mutation to end past it, and an unpinned end needs it to begin before it.
    return (pinStart_ || start_ < end) && (pinEnd_ || begin < end_);
}

void AbstractTemplate::ShiftWindow(const Mutation& mut)
{
    // d is the net length change: a deletion of 3 bases gives -3, an insertion of "AC" over no
    // bases gives +2.
    const int32_t d = CheckedLength(mut.Bases().size()) - CheckedLength(mut.Length());
    const size_t s = mut.Start();
    const size_t f = mut.End();
    // A mutation starting before an unpinned end, or any mutation with a pinned end, moves the end
    // by d. A mutation at or past an unpinned end that ends past the start moves neither bound.
    if (pinEnd_ || s < end_)
        end_ += d;
    else if (start_ < f)
        return;
    // The start moves only when unpinned and the mutation ends at or before it: deleting [2, 5)
    // with start 5 moves the start to 2.
    if (!pinStart_ && f <= start_) start_ += d;
}

std::pair<double, double> AbstractTemplate::NormalParameters() const
{
    double mean = 0.0;
    double var = 0.0;
    const size_t len = Length();
    // Every site but the last adds its mean and variance. Staying moves (repeat, stray) are
    // weighted by pR and pS over R, leaving moves (match, skip) by pM and pK over S.
    for (size_t i = 0; i + 1 < len; ++i) {
        const TemplateSite& site = Position(i);
        // The first site has no base before it and takes 1 as the previous code.
        const uint8_t c0 = i == 0 ? 1 : Position(i - 1).Code;
        const uint8_t c1 = site.Code;
        const double mM = EmissionLLMoment(MoveType::MATCH, c0, c1, 0);
        const double vM = EmissionLLMoment(MoveType::MATCH, c0, c1, 1);
        const double mR = EmissionLLMoment(MoveType::REPEAT, c0, c1, 0);
        const double vR = EmissionLLMoment(MoveType::REPEAT, c0, c1, 1);
        const double mS = EmissionLLMoment(MoveType::STRAY, c0, c1, 0);
        const double vS = EmissionLLMoment(MoveType::STRAY, c0, c1, 1);

        const double pM = site.Match, pR = site.Repeat, pS = site.Stray, pK = site.Skip;
        // A zero probability gives a log of -inf; Weighted drops that term instead of letting 0 *
        // -inf make a NaN.
        const double lM = std::log(pM), lR = std::log(pR), lS = std::log(pS), lK = std::log(pK);
        const double R = pR + pS;
        const double S = pM + pK;

        double i1 = 0.0;
        double i2 = 0.0;
        // With R = 0 a site never stays, so i1 and i2 stay 0 and only the leaving moves' t1 and t2
        // count.
        if (R > 0.0) {
            i1 = (Weighted(pR, lR + mR) + Weighted(pS, lS + mS)) / R;
            i2 = (Weighted(pR, 2 * mR * lR + lR * lR + vR) +
                  Weighted(pS, 2 * mS * lS + lS * lS + vS)) /
                 R;
        }
        const double t1 = (Weighted(pM, lM + mM) + Weighted(pK, lK)) / S;
        const double t2 = (Weighted(pM, 2 * mM * lM + lM * lM + vM) + Weighted(pK, lK * lK)) / S;

        // m adds R/S times the staying mean to the leaving mean, and the variance uses R(1 +
        // R)/S^2 for the staying second moment.
        const double m = t1 + (R / S) * i1;
        mean += m;
        var += i2 * R * (1 + R) / (S * S) + t2 + 2 * (R / S) * i1 * t1 - m * m;
    }
    return {mean, var};
}

std::unique_ptr<AbstractTemplate> AbstractTemplate::Clone(std::unique_ptr<ModelConfig>) const
{
    throw std::logic_error("only a template that owns its sites can be copied");
}

TemplateSite AbstractTemplate::ContextSite(const char first, const char second) const
{
    return detail::ContextSite(Model(), first, second);
}

TemplateSite AbstractTemplate::LoneSite(const char base) const
{
    // A one-base text built by the model; its first site is the base with nothing after it.
    return Model().BuildPositions(std::string(1, base)).front();
}

std::string AbstractTemplate::Text() const
{
    std::string text;
    text.reserve(Length());
    for (size_t i = 0; i < Length(); ++i)
        text.push_back(Position(i).Base);
    return text;
}

std::ostream& operator<<(std::ostream& os, const AbstractTemplate& tpl) { return os << tpl.Text(); }

// ---- Template ----

Template::Template(const std::string& tpl, std::unique_ptr<ModelConfig> model, const size_t start,
                   const size_t end, const bool pinStart, const bool pinEnd)
    : AbstractTemplate(start, end, pinStart, pinEnd)
    , model_{std::move(model)}
{
    const std::vector<TemplateSite> sites = model_->BuildPositions(tpl);
    // A text cut short by the end of the consensus leaves fewer sites than
    // the window claims; fewer than two is no template at all.
    if (sites.size() < 2) throw Exception::TemplateTooSmall();
    // The fixed table must exist before Place, whose guesses index it, and codes_ must be sized
    // before Place writes by index.
    BuildSiteTables();
    codes_.resize(sites.size());
    Place(sites, sites.size(), 0);
}

// The copy keeps the same site table and codes but scores with the model it is given.
Template::Template(const Template& other, std::unique_ptr<ModelConfig> model)
    : AbstractTemplate(other), model_{std::move(model)}, sites_{other.sites_}, codes_{other.codes_}
{}

std::unique_ptr<AbstractTemplate> Template::Clone(std::unique_ptr<ModelConfig> model) const
{
    if (!model) throw std::invalid_argument("a template copy needs a model");
    return std::unique_ptr<AbstractTemplate>(new Template(*this, std::move(model)));
}

namespace {

// Codes 0 to 15 are the context sites at 4a + b, so C followed by G is 4 * 1 + 2 = 6; codes 16 to
// 19 are the lone sites; codes from 20 are sites interned as met.
constexpr char kTableBases[] = "ACGT";
// Where the lone sites start in a template's site table, and where the
// sites met as they come start.
constexpr int kLoneSites = 16;
constexpr size_t kFixedSites = 20;

// Index of a base in the site tables, or -1.
int TableIndex(const char base)
{
    switch (base) {
        case 'A': return 0;
        case 'C': return 1;
        case 'G': return 2;
        case 'T': return 3;
        default: return -1;
    }
}

// The table code of the site of `first` followed by `second`, or -1 when
// either is not one of A, C, G and T.
int ContextCode(const char first, const char second)
{
    const int a = TableIndex(first);
    const int b = TableIndex(second);
    return a < 0 || b < 0 ? -1 : 4 * a + b;
}

// The table code of the lone site of `base`, or -1.
int LoneCode(const char base)
{
    const int a = TableIndex(base);
    return a < 0 ? -1 : kLoneSites + a;
}

}  // namespace

namespace detail {

bool SameBits(const double x, const double y)
{
    uint64_t a;
    uint64_t b;
    // memcpy reads the bits without aliasing a double as an integer.
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, &y, sizeof b);
    return a == b;
}

bool SameSite(const TemplateSite& x, const TemplateSite& y)
{
    return x.Base == y.Base && x.Code == y.Code && SameBits(x.Match, y.Match) &&
           SameBits(x.Repeat, y.Repeat) && SameBits(x.Stray, y.Stray) && SameBits(x.Skip, y.Skip);
}

}  // namespace detail

void Template::BuildSiteTables()
{
    sites_.resize(kFixedSites);
    for (int a = 0; a < 4; ++a) {
        sites_[kLoneSites + a] = AbstractTemplate::LoneSite(kTableBases[a]);
        for (int b = 0; b < 4; ++b)
            sites_[4 * a + b] = AbstractTemplate::ContextSite(kTableBases[a], kTableBases[b]);
    }
}

Template::SiteCode Template::Intern(const TemplateSite& site, const int guess)
{
    // The guessed fixed slot is tried first. After it only the interned sites past the fixed ones
    // are scanned, so a site equal to another fixed slot gets a code of its own.
    if (guess >= 0 && detail::SameSite(sites_[guess], site)) return static_cast<SiteCode>(guess);
    for (size_t c = kFixedSites; c < sites_.size(); ++c)
        if (detail::SameSite(sites_[c], site)) return static_cast<SiteCode>(c);
    // Checked before the push, so the new site's index never exceeds the largest SiteCode.
    if (sites_.size() > std::numeric_limits<SiteCode>::max())
        throw std::length_error("a template's model built more distinct sites than a site code can name");
    sites_.push_back(site);
    return static_cast<SiteCode>(sites_.size() - 1);
}

void Template::Place(const std::vector<TemplateSite>& run, const size_t count, const size_t at)
{
    for (size_t k = 0; k < count; ++k) {
        const TemplateSite& site = run[k];
        // The guess reads the next base of the whole run, even past `count`; the last site of the
        // run is guessed as a lone site.
        const int guess = k + 1 < run.size() ? ContextCode(site.Base, run[k + 1].Base) : LoneCode(site.Base);
        codes_[at + k] = Intern(site, guess);
    }
}

TemplateSite Template::ContextSite(const char first, const char second) const
{
    const int code = ContextCode(first, second);
    // A base outside A, C, G and T has no table slot and is built by the model each time.
    if (code < 0) return AbstractTemplate::ContextSite(first, second);
    return sites_[code];
}

TemplateSite Template::LoneSite(const char base) const
{
    const int code = LoneCode(base);
    if (code < 0) return AbstractTemplate::LoneSite(base);
    return sites_[code];
}

Template::Template(const std::string& tpl, std::unique_ptr<ModelConfig> model)
    : Template(tpl, std::move(model), 0, tpl.size(), true, true)
{}

// Site k takes the context of whatever base now follows it, or LastSite when it is the last, since
// an edit can change its successor.
void Template::RebuildSite(const size_t k)
{
    const char base = Position(k).Base;
    if (k + 1 < codes_.size()) {
        const char next = Position(k + 1).Base;
        codes_[k] = Intern(ContextSite(base, next), ContextCode(base, next));
    } else {
        codes_[k] = Intern(LastSite(base), LoneCode(base));
    }
}

void Template::EditSites(const Mutation& local)
{
    const size_t p = local.Start();
    switch (local.Type()) {
        case MutationType::DELETION: {
            // A deletion that runs past the sites removes only those that exist; the site before
            // it gets a new next base.
            const size_t q = std::min(p + local.Length(), codes_.size());
            codes_.erase(codes_.begin() + p, codes_.begin() + q);
            if (p > 0) RebuildSite(p - 1);
            break;
        }
        case MutationType::INSERTION: {
            const auto inserted = model_->BuildPositions(local.Bases());
            // Zero codes hold the gap until Place writes them. Place gives the last inserted site
            // a lone guess, so it is rebuilt against the base after it when one follows.
            codes_.insert(codes_.begin() + p, inserted.size(), SiteCode{0});
            Place(inserted, inserted.size(), p);
            const size_t q = p + inserted.size();
            if (p > 0) RebuildSite(p - 1);
            if (q > 0 && q < codes_.size()) RebuildSite(q - 1);
            break;
        }
        case MutationType::SUBSTITUTION: {
            const auto replaced = model_->BuildPositions(local.Bases());
            // Only as many sites as exist, as the mutation covers and as the bases gave are
            // replaced: p 8, length 3 and bases "AC" over 10 codes give e = 10, two sites.
            const size_t e = std::min({p + local.Length(), codes_.size(), p + replaced.size()});
            Place(replaced, e - p, p);
            if (p > 0) RebuildSite(p - 1);
            if (e > 0 && e < codes_.size()) RebuildSite(e - 1);
            break;
        }
        default: BadMutationType();
    }
}

bool Template::ApplyMutation(const Mutation& mut)
{
    const size_t s = mut.Start();
    const size_t oldStart = start_;
    // Whether it lands is judged on the window as it was before this mutation shifts it.
    const bool in = InWindow(s, mut.End());
    bool clipped = false;
    if (in) {
        if (mut.Type() != MutationType::DELETION && mut.Type() != MutationType::INSERTION &&
            mut.Type() != MutationType::SUBSTITUTION)
            BadMutationType();
        // Window gives the mutation relative to start_ and clipped to the sites; any change of
        // start or length, or no result at all, counts as clipped.
        const auto local = Mutation::Window(mut, start_, codes_.size());
        clipped = !local || local->Start() + start_ != s || local->Length() != mut.Length();
        if (local) EditSites(*local);
    }
    ShiftWindow(mut);
    if (clipped) {
        // Only part of the mutation, or none of it, fell on the sites: the
        // window keeps exactly the sites that remain, and a deletion over a
        // free start moves the start to where the deletion began.
        if (!pinStart_ && mut.IsDeletion() && s < oldStart) start_ = s;
        // After clipping, d no longer matches what was edited, so the end is reset from the sites
        // actually held.
        end_ = start_ + codes_.size();
    }
    // The sites are already edited when this throws; the template is not restored.
    if (Length() < 2) throw Exception::TemplateTooSmall();
    return in;
}

std::unique_ptr<AbstractRecursor> Template::CreateRecursor(const Data::MappedRead& mr,
                                                           const double scoreDiff) const
{
    return model_->CreateRecursor(mr, scoreDiff);
}

double Template::EmissionLLMoment(const MoveType move, const uint8_t prevCode,
                                  const uint8_t curCode, const uint8_t moment) const
{
    return model_->EmissionLLMoment(move, prevCode, curCode, moment);
}

// ---- MutatedTemplate ----

std::optional<MutatedTemplate> MutatedTemplate::TryCreate(const AbstractTemplate& master,
                                                          const Mutation& mut)
{
    std::optional<MutatedTemplate> view;
    TryCreateIn(view, master, mut);
    return view;
}

bool MutatedTemplate::TryCreateIn(std::optional<MutatedTemplate>& view, const AbstractTemplate& master,
                                  const Mutation& mut)
{
    view.reset();
    // A mutation outside the master's window gives an empty view and false.
    if (!master.InWindow(mut.Start(), mut.End())) return false;
    const size_t start = master.Start();
    const size_t length = master.Length();
    // A mutation wholly inside is used as given and mapped by the master's start. Otherwise
    // WindowInto writes a clipped copy whose positions are already relative, hence offset 0.
    if (Mutation::InsideWindow(mut, start, length)) {
        view.emplace(Key{}, master, mut, start);
        return true;
    }
    // Each worker keeps one, so that its bases keep their storage.
    thread_local Mutation local = Mutation::Deletion(0, 0);
    if (!Mutation::WindowInto(mut, start, length, local)) return false;
    view.emplace(Key{}, master, local, 0);
    return true;
}

MutatedTemplate::MutatedTemplate(Key, const AbstractTemplate& master, const Mutation& mut, const size_t offset)
    : AbstractTemplate(master)
    , master_{&master}
    , masterSites_{master.Sites()}
    , mutationStart_{mut.Start() - offset}
    , mutationEnd_{mut.End() - offset}
    , changedFrom_{mutationStart_ > 0 ? mutationStart_ - 1 : 0}
    , lengthDiff_{CheckedLength(mut.Bases().size()) - CheckedLength(mut.Length())}
{
    const size_t s = mutationStart_;
    const size_t f = mutationEnd_;
    const std::string& b = mut.Bases();
    const bool edits = mut.IsInsertion() || mut.IsSubstitution();
    if (!edits && !mut.IsDeletion()) BadMutationType();

    if (edits && !b.empty()) {
        // The site before the edit is rebuilt in the context of the first new base.
        if (s > 0) PushSite(Context(MasterSite(s - 1).Base, b.front()));
        if (b.size() == 1) {
            // One base: its site in the context of the next one, if any.
            PushSite(f < master.Length() ? Context(b.front(), MasterSite(f).Base)
                                         : master.LoneSite(b.front()));
        } else {
            // For several bases the model builds their sites; the last is then reset to the
            // context of the master base after the edit, when there is one.
            for (const TemplateSite& site : master.Model().BuildPositions(b))
                PushSite(site);
            if (f < master.Length()) BackSite() = Context(b.back(), MasterSite(f).Base);
        }
    } else if (s > 0) {
        // A deletion, or an edit without bases, which removes like one.
        const char before = MasterSite(s - 1).Base;
        // A deletion at 0 pushes nothing; otherwise the base before it takes the base after the
        // deleted run as its context, or becomes the last site.
        PushSite(f < master.Length() ? Context(before, MasterSite(f).Base)
                                     : detail::LastSite(before));
    }
}

void MutatedTemplate::Spill(const TemplateSite& site)
{
    // At the first site past the inline buffer, its sites are copied to spill_; from then on every
    // site lives there, which is what BackSite reads.
    if (numSites_ == kInline) spill_.assign(inline_.begin(), inline_.end());
    spill_.push_back(site);
    ++numSites_;
}

TemplateSite MutatedTemplate::Context(const char first, const char second) const
{
    if (masterSites_.contexts != nullptr) {
        const int a = TableIndex(first);
        const int b = TableIndex(second);
        // The master's context table is used only when it has one and both bases are A, C, G or T;
        // otherwise the master builds the site.
        if (a >= 0 && b >= 0) return masterSites_.contexts[4 * a + b];
    }
    return master_->ContextSite(first, second);
}

TemplateSite& MutatedTemplate::BackSite()
{
    return numSites_ <= kInline ? inline_[numSites_ - 1] : spill_.back();
}

size_t MutatedTemplate::Length() const
{
    // The master's own length rather than its window span, so that no
    // position maps past the master's sites.
    return static_cast<size_t>(static_cast<int64_t>(master_->Length()) + lengthDiff_);
}

bool MutatedTemplate::ApplyMutation(const Mutation&)
{
    // A view holds one mutation over a fixed master and cannot take another.
    throw std::runtime_error("MutatedTemplate cannot perform ApplyMutation!");
}

std::unique_ptr<AbstractRecursor> MutatedTemplate::CreateRecursor(const Data::MappedRead& mr,
                                                                  const double scoreDiff) const
{
    // Recursors and emission moments come from the master's model, since a view has none of its
    // own.
    return master_->CreateRecursor(mr, scoreDiff);
}

double MutatedTemplate::EmissionLLMoment(const MoveType move, const uint8_t prevCode,
                                         const uint8_t curCode, const uint8_t moment) const
{
    return master_->EmissionLLMoment(move, prevCode, curCode, moment);
}

}  // namespace Consensus
}  // namespace Quorin
