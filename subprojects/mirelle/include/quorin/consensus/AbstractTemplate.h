#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/MoveType.h>
#include <quorin/consensus/Mutation.h>
#include <quorin/consensus/TemplateSite.h>
#include <quorin/data/Read.h>

namespace Quorin {
namespace Consensus {

class AbstractRecursor;

// The stretch [Start, End) of a consensus (or of its reverse complement)
// that one read covers, as one TemplateSite per position under the read's
// model. An anchored start (end) means the read begins (ends) exactly at
// the window's first (last) base, so that edge stays put when the template
// changes beyond it.
class AbstractTemplate
{
public:
    virtual ~AbstractTemplate() = default;

    virtual size_t Length() const = 0;
    virtual const TemplateSite& Position(size_t i) const = 0;

    // Whether the mutation (in whole-template coordinates) touched the
    // window; the window moves for mutations anywhere in the template.
    virtual bool ApplyMutation(const Mutation& mut) = 0;
    // Sorts `muts` in place by MutationOrder and applies them from the last
    // to the first; true when any touched the window.
    virtual bool ApplyMutations(std::vector<Mutation>& muts);

    virtual std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& mr,
                                                             double scoreDiff) const = 0;
    virtual double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode,
                                    uint8_t moment) const = 0;
    virtual const ModelConfig& Model() const = 0;

    // A copy that owns `model`, which must equal this template's model (made
    // anew for the same read, say). Only a template that owns its sites can
    // be copied: the default throws std::logic_error.
    virtual std::unique_ptr<AbstractTemplate> Clone(std::unique_ptr<ModelConfig> model) const;

    // Where a template keeps its sites as sites[codes[i]] for position i, and
    // ContextSite(first, second) of two of A, C, G and T (indices 0 to 3) at
    // contexts[4 * first + second], it may say so: a view of it then reads
    // them without a call each. Valid while the template is not edited.
    struct SiteTable
    {
        const TemplateSite* sites = nullptr;
        const uint16_t* codes = nullptr;
        const TemplateSite* contexts = nullptr;
    };
    virtual SiteTable Sites() const { return {}; }

    // The site of `first` followed by `second`, and the site of a lone base
    // (as the model builds a one-base text), under the model. A template may
    // keep them at hand: the scoring of every candidate edit needs a few.
    virtual TemplateSite ContextSite(char first, char second) const;
    virtual TemplateSite LoneSite(char base) const;

    size_t Start() const { return start_; }
    size_t End() const { return end_; }
    bool AnchoredStart() const { return pinStart_; }
    bool AnchoredEnd() const { return pinEnd_; }

    // Whether an edit of [begin, end) counts as inside the window: an
    // insertion exactly at Start counts only for an anchored start, one
    // exactly at End only for an anchored end.
    bool InWindow(size_t begin, size_t end) const;

    // Moves the window for a mutation anywhere in the template.
    void ShiftWindow(const Mutation& mut);

    // Mean and variance of the log-likelihood a read of this template is
    // expected to have under the model.
    std::pair<double, double> NormalParameters() const;

    // The window's bases.
    std::string Text() const;

protected:
    // Throws Exception::TemplateTooSmall for a window of fewer than 2
    // positions.
    AbstractTemplate(size_t start, size_t end, bool pinStart, bool pinEnd);
    AbstractTemplate(const AbstractTemplate&) = default;
    AbstractTemplate(AbstractTemplate&&) = default;

    size_t start_;
    size_t end_;
    bool pinStart_;
    bool pinEnd_;
};

std::ostream& operator<<(std::ostream& os, const AbstractTemplate& tpl);

}  // namespace Consensus
}  // namespace Quorin
