#pragma once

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

    size_t Length() const override;
    const TemplateSite& Position(size_t i) const override;

    // A view cannot be edited: throws std::runtime_error.
    bool ApplyMutation(const Mutation& mut) override;

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& mr,
                                                     double scoreDiff) const override;
    double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode,
                            uint8_t moment) const override;
    const ModelConfig& Model() const override { return master_->Model(); }

    // The mutation's place in window coordinates.
    size_t MutationStart() const { return mutation_.Start(); }
    size_t MutationEnd() const { return mutation_.End(); }
    int32_t LengthDiff() const { return lengthDiff_; }
    // First position whose site differs from the master's.
    size_t ChangedFrom() const { return changedFrom_; }

private:
    // `local` is in window coordinates.
    MutatedTemplate(const AbstractTemplate& master, const Mutation& local);

    const AbstractTemplate* master_;
    Mutation mutation_;
    size_t changedFrom_;
    int32_t lengthDiff_;
    std::vector<TemplateSite> sites_;
};

}  // namespace Consensus
}  // namespace Quorin
