#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <quorin/consensus/AbstractTemplate.h>

namespace Quorin {
namespace Consensus {

// A template as it would be with one mutation applied, without copying it:
// it keeps only the sites that differ and maps every other position onto
// the master, which must outlive the view and must not change meanwhile.
class MutatedTemplate : public AbstractTemplate
{
public:
    // Nothing when the mutation (whole-template coordinates) lies outside
    // the master's window; else the view of its part inside the window.
    static std::optional<MutatedTemplate> TryCreate(const AbstractTemplate& master,
                                                    const Mutation& mut);
    // The same, made in place in `view` (emptied first): a view is a few
    // hundred bytes, and scoring makes one per candidate. True when made.
    static bool TryCreateIn(std::optional<MutatedTemplate>& view, const AbstractTemplate& master,
                            const Mutation& mut);

    // Only the factories make views; the key lets std::optional build one
    // in place. `local` is in window coordinates.
    class Key
    {
        friend class MutatedTemplate;
        Key() {}
    };
    // The view of `mut` moved by -offset, in the master's coordinates.
    MutatedTemplate(Key, const AbstractTemplate& master, const Mutation& mut, size_t offset);

    size_t Length() const override;
    const TemplateSite& Position(size_t i) const override { return SiteAt(i); }

    // Position without the virtual call, for the scoring of many views.
    __attribute__((always_inline)) const TemplateSite& SiteAt(size_t i) const
    {
        if (i < changedFrom_) return MasterSite(i);
        if (i - changedFrom_ < numSites_)
            return (numSites_ <= kInline ? inline_.data() : spill_.data())[i - changedFrom_];
        return MasterSite(static_cast<size_t>(static_cast<int64_t>(i) - lengthDiff_));
    }

    // A view cannot be edited: throws std::runtime_error.
    bool ApplyMutation(const Mutation& mut) override;

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& mr,
                                                     double scoreDiff) const override;
    double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode,
                            uint8_t moment) const override;
    const ModelConfig& Model() const override { return master_->Model(); }
    TemplateSite ContextSite(char first, char second) const override
    {
        return master_->ContextSite(first, second);
    }
    TemplateSite LoneSite(char base) const override { return master_->LoneSite(base); }

    // The mutation's place in window coordinates.
    size_t MutationStart() const { return mutationStart_; }
    size_t MutationEnd() const { return mutationEnd_; }
    int32_t LengthDiff() const { return lengthDiff_; }
    // First position whose site differs from the master's.
    size_t ChangedFrom() const { return changedFrom_; }

private:
    __attribute__((always_inline)) const TemplateSite& MasterSite(size_t i) const
    {
        return masterSites_.sites != nullptr ? masterSites_.sites[masterSites_.codes[i]] : master_->Position(i);
    }
    // master_->ContextSite(first, second), from the master's table where it
    // has the pair.
    TemplateSite Context(char first, char second) const;
    void PushSite(const TemplateSite& site)
    {
        if (numSites_ < kInline)
            inline_[numSites_++] = site;
        else
            Spill(site);
    }
    void Spill(const TemplateSite& site);
    TemplateSite& BackSite();

    // The changed sites: up to kInline in place (every edit of one base
    // needs at most two), more in spill_, so that scoring the usual edits
    // allocates nothing.
    static constexpr size_t kInline = 3;

    const AbstractTemplate* master_;
    SiteTable masterSites_;  // the master's own, when it has one
    // The mutation's place only: its bases are in the sites.
    size_t mutationStart_, mutationEnd_;
    size_t changedFrom_;
    int32_t lengthDiff_;
    size_t numSites_ = 0;
    std::array<TemplateSite, kInline> inline_;
    std::vector<TemplateSite> spill_;
};

}  // namespace Consensus
}  // namespace Quorin
