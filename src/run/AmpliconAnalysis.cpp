#include "AmpliconAnalysis.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/logging/Logging.h>

#include "readsets/Barcodes.h"
#include "common/LogAs.h"
#include "OutputPath.h"
#include "readsets/ReferenceSet.h"
#include "reports/ResultWriters.h"
#include "RunFiles.h"

#define RUN_LOG(level) TARSEL_LOG_AS("AmpliconAnalysis", level)

namespace Quorin {
namespace Tarsel {
namespace {

// The run's barcode names: from the input's one barcode file, from the
// barcodes option, or from both (the same numbers required; the option's
// names win). False after a FATAL line when the run cannot go on.
bool ResolveBarcodeNames(const CLI::Results& results, const BAM::DataSetDocument& input,
                         std::optional<BarcodeNames>& names)
{
    const std::vector<std::string> datasetFiles = BarcodeFastaPaths(input);
    if (datasetFiles.size() > 1) {
        RUN_LOG(FATAL) << "Can't use data with mixed barcoding schemes";
        return false;
    }

    const std::string optionFile = results["barcodes"].get<std::string>();
    if (datasetFiles.empty()) {
        if (!optionFile.empty()) names = ReadBarcodeNames(optionFile);
        return true;
    }
    if (optionFile.empty()) {
        names = ReadBarcodeNames(datasetFiles.front());
        return true;
    }

    const std::optional<BarcodeNames> fromDataset = ReadBarcodeNames(datasetFiles.front());
    const std::optional<BarcodeNames> fromOption = ReadBarcodeNames(optionFile);
    const BarcodeNames empty;
    const BarcodeNames& a = fromDataset ? *fromDataset : empty;
    const BarcodeNames& b = fromOption ? *fromOption : empty;
    bool same = a.size() == b.size();
    for (auto i = a.begin(), j = b.begin(); same && i != a.end(); ++i, ++j)
        same = i->first == j->first;
    if (!same) {
        RUN_LOG(FATAL) << "Conflict between optional and dataset-supplied barcodes";
        return false;
    }
    names = fromOption;
    return true;
}

}  // namespace

int AmpliconAnalysis(const CLI::Results& results, BAM::DataSetDocument& input, uint64_t maxReads,
                     std::shared_ptr<ReferenceSet> referenceSet)
{
    RUN_LOG(DEBUG) << results.EffectiveInterface().ApplicationVersion();

    if (!detail::SelectModels(results, input)) return -1;

    std::optional<BarcodeNames> barcodeNames;
    if (!ResolveBarcodeNames(results, input, barcodeNames)) return -1;

    const bool fastIndexing = UseQuorinIndices(results, input);
    const std::optional<BarcodePairSet> pairs =
        GetBarcodePairs(results, input, fastIndexing, barcodeNames);

    // Every output opens truncating: none may be an input or another output.
    try {
        RefuseUnsafeOutputs(RunOutputFiles(results, pairs), RunInputFiles(results, input));
    } catch (const std::invalid_argument& e) {
        RUN_LOG(FATAL) << e.what();
        return -1;
    }

    ResultWriters writers{results, referenceSet != nullptr};
    if (!pairs) {
        DoAmpliconAnalysis(results, input, maxReads, referenceSet, std::nullopt, fastIndexing,
                           writers);
    } else if (pairs->empty()) {
        RUN_LOG(WARN) << "Found no barcode-pairs to process";
    } else {
        for (const BarcodePair& pair : *pairs)
            DoAmpliconAnalysis(results, input, maxReads, referenceSet, pair, fastIndexing,
                               writers);
    }
    writers.WriteInputReportTotals();
    return 0;
}

}  // namespace Tarsel
}  // namespace Quorin
