#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <quorin/consensus/AbstractTemplate.h>

namespace Quorin {
namespace Consensus {

// A read's window of the consensus with its own sites and model. Edits
// rebuild only the sites whose two-base context changed.
//
// A site depends on little more than its base and the next one, so a
// template keeps each distinct site once and one small code per position:
// 2 bytes where a site takes 40, which for the hundreds of reads of a phase
// on a long amplicon is most of what the template held.
class Template : public AbstractTemplate
{
public:
    // `tpl` holds the window's bases, [start, end) of the whole template.
    // Throws Exception::TemplateTooSmall for fewer than 2 positions.
    Template(const std::string& tpl, std::unique_ptr<ModelConfig> model, size_t start, size_t end,
             bool pinStart, bool pinEnd);
    // The whole text as the window, both ends anchored.
    Template(const std::string& tpl, std::unique_ptr<ModelConfig> model);

    size_t Length() const override { return codes_.size(); }
    const TemplateSite& Position(const size_t i) const override { return sites_[codes_[i]]; }
    SiteTable Sites() const override { return {sites_.data(), codes_.data(), sites_.data()}; }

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
    // An index into sites_.
    using SiteCode = uint16_t;

    Template(const Template& other, std::unique_ptr<ModelConfig> model);
    void BuildSiteTables();
    // The code of a site equal to `site` in every bit, added to the table
    // when new; `guess` is the code it likely has (or -1).
    SiteCode Intern(const TemplateSite& site, int guess);
    // Codes positions at .. at + count - 1 with the first `count` of `run`,
    // sites the model built for one stretch of text.
    void Place(const std::vector<TemplateSite>& run, size_t count, size_t at);
    void EditSites(const Mutation& local);
    // Rebuild site k from (base k, base k+1), or as a last site when no site
    // follows it.
    void RebuildSite(size_t k);

    std::unique_ptr<ModelConfig> model_;
    // The distinct sites: the 16 contexts of two of A, C, G and T at
    // [4 * first + second], the 4 lone sites of those bases at 16 + base,
    // then every other site met (ambiguity codes, lower case), once each.
    // Every model builds a site from its letter (30 accepted) and the code
    // of the next letter (15), so at most 20 + 30 * 15 + 30 sites exist,
    // far below the 65,536 a code can name; a model that made more would
    // get std::length_error instead of a wrapped code.
    std::vector<TemplateSite> sites_;
    std::vector<SiteCode> codes_;  // one per position
};

}  // namespace Consensus
}  // namespace Quorin
