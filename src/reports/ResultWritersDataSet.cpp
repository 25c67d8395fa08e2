// The reports' view of a filled read set.

#include "readsets/ComplexDataSet.h"
#include "ResultWriters.h"

namespace Quorin {
namespace Tarsel {

// Turns the filled read set into a ReportSample and hands it to the ReportSample overload, so
// every report is written from that one plain shape; the subsets keep the read set's order.
void ResultWriters::WriteSubset(const std::vector<ConsensusResult>& results,
                                const std::vector<std::set<size_t>>& phased,
                                const ComplexDataSet& dataSet)
{
    ReportSample sample;
    sample.BarcodeName = dataSet.BarcodeName();
    sample.IsBarcoded = dataSet.SampleBarcodes().has_value();
    sample.Subsets.reserve(dataSet.NumSubsets());
    for (size_t k = 0; k < dataSet.NumSubsets(); ++k) {
        const DataSet& subset = dataSet.Subset(k);
        ReportSubset view;
        view.Name = subset.Name();
        view.OfferedReadIds = subset.PassedReadIds();
        view.SampledReadIds.reserve(subset.Size());
        // SampledReadIds follows the subset's read indices, so entry i names read i of the subset.
        for (size_t i = 0; i < subset.Size(); ++i)
            view.SampledReadIds.push_back(subset.ReadId(i));
        sample.Subsets.push_back(std::move(view));
    }
    WriteSubset(results, phased, sample);
}

}  // namespace Tarsel
}  // namespace Quorin
