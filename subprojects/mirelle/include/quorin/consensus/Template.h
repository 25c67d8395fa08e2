#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <quorin/consensus/AbstractTemplate.h>

namespace Quorin {
namespace Consensus {

// A read's window of the consensus with its own sites and model. Edits
// rebuild only the sites whose two-base context changed.
class Template : public AbstractTemplate
{
public:
    // `tpl` holds the window's bases, [start, end) of the whole template.
    // Throws Exception::TemplateTooSmall for fewer than 2 positions.
    Template(const std::string& tpl, std::unique_ptr<ModelConfig> model, size_t start, size_t end,
             bool pinStart, bool pinEnd);
    // The whole text as the window, both ends anchored.
    Template(const std::string& tpl, std::unique_ptr<ModelConfig> model);

    size_t Length() const override { return sites_.size(); }
    const TemplateSite& Position(const size_t i) const override { return sites_[i]; }

    // A mutation that is accepted by InWindow but reaches past an edge of
    // the window is clipped to the window (Mutation::Window); the window
    // then keeps covering exactly the remaining sites. Throws
    // Exception::TemplateTooSmall when fewer than 2 positions remain.
    bool ApplyMutation(const Mutation& mut) override;

    std::unique_ptr<AbstractRecursor> CreateRecursor(const Data::MappedRead& mr,
                                                     double scoreDiff) const override;
    double EmissionLLMoment(MoveType move, uint8_t prevCode, uint8_t curCode,
                            uint8_t moment) const override;
    const ModelConfig& Model() const override { return *model_; }
    std::unique_ptr<AbstractTemplate> Clone(std::unique_ptr<ModelConfig> model) const override;

    // From tables built with the template for the bases A, C, G and T;
    // other bases ask the model.
    TemplateSite ContextSite(char first, char second) const override;
    TemplateSite LoneSite(char base) const override;

private:
    Template(const Template& other, std::unique_ptr<ModelConfig> model);
    void BuildSiteTables();
    void EditSites(const Mutation& local);
    // Rebuild site k from (base k, base k+1), or as a last site when no site
    // follows it.
    void RebuildSite(size_t k);

    std::unique_ptr<ModelConfig> model_;
    std::vector<TemplateSite> sites_;
    std::array<TemplateSite, 16> contextSites_;  // [4 * first + second]
    std::array<TemplateSite, 4> loneSites_;
};

}  // namespace Consensus
}  // namespace Quorin
