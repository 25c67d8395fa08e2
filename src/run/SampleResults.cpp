// Ranking, duplicate marking and chimera labelling of one sample's results.

#include <algorithm>

#include <quorin/chimera/ChimeraLabeler.h>
#include <quorin/data/Sequence.h>

#include "AmpliconAnalysis.h"

namespace Quorin {
namespace Tarsel {
namespace detail {

// Orders results by descending TotalCoverage; ties keep their order, so coverages 5a, 9, 5b become
// 9, 5a, 5b.
void RankResults(std::vector<ConsensusResult>& results)
{
    std::stable_sort(results.begin(), results.end(),
                     [](const ConsensusResult& a, const ConsensusResult& b) {
                         return a.TotalCoverage > b.TotalCoverage;
                     });
}

// Each result is compared only with earlier ones, which after ranking have equal or higher
// coverage. It is marked a duplicate of the first earlier result whose sequence contains it, or is
// contained in it, on either strand. The first result is never marked.
void MarkDuplicates(std::vector<ConsensusResult>& results)
{
    const auto contains = [](const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    };
    for (size_t i = 1; i < results.size(); ++i) {
        const std::string& s = results[i].Sequence;
        const std::string r = Data::ReverseComplement(s);
        for (size_t j = 0; j < i; ++j) {
            const std::string& t = results[j].Sequence;
            if (contains(t, s) || contains(s, t) || contains(t, r) || contains(r, t)) {
                results[i].DuplicateOf = ConsensusResult::FastaName(results[j]);
                break;
            }
        }
    }
}

void LabelChimeras(std::vector<ConsensusResult>& results, double scoreThreshold)
{
    Consensus::ChimeraLabeler labeler{scoreThreshold, 100, 4, false};
    // Results are labelled one by one in vector order, each by its FASTA name, sequence and total
    // coverage.
    for (auto& result : results)
        result.ChimeraLabel = labeler.LabelChimera(ConsensusResult::FastaName(result),
                                                   result.Sequence, result.TotalCoverage);
}

bool SwitchOn(const CLI::Results& results, const char* on, const char* off)
{
    // Returns true only when the on-flag is set and the off-flag is not.
    if (!results[on].get<bool>()) return false;
    return !results[off].get<bool>();
}

}  // namespace detail
}  // namespace Tarsel
}  // namespace Quorin
