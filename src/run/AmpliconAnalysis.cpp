#include "AmpliconAnalysis.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <omp.h>

#include <quorin/logging/Logging.h>

#include "readsets/Barcodes.h"
#include "common/LogAs.h"
#include "common/ParallelBlocks.h"
#include "common/ThreadCount.h"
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

// A sample prepared on a thread of its own while the caller phases another.
// Its regions run on that thread alone until the caller needs the sample;
// then they take the team. An error is raised by Take, after the caller's
// sample is written, as it would have been had the sample been prepared then.
class SampleAhead
{
public:
    using Prepare = std::function<std::unique_ptr<PreparedSample>()>;

    explicit SampleAhead(Prepare prepare) : prepare_{std::move(prepare)}
    {
        try {
            // A new thread starts from OpenMP's default count, not the run's.
            thread_ = std::thread([this, threads = omp_get_max_threads()] {
                SetThreadCount(threads);
                const AheadOfTurn scope{urgent_};
                Run();
            });
        } catch (const std::system_error&) {
            // No thread to spare: the sample is prepared in its turn.
        }
    }

    SampleAhead(const SampleAhead&) = delete;
    SampleAhead& operator=(const SampleAhead&) = delete;

    // Also when the caller's sample fails: the thread must end before the
    // error leaves the run.
    ~SampleAhead() { Wait(); }

    std::unique_ptr<PreparedSample> Take()
    {
        Wait();
        if (!started_) Run();
        if (error_) std::rethrow_exception(error_);
        return std::move(sample_);
    }

private:
    void Wait()
    {
        urgent_.store(true, std::memory_order_release);
        if (thread_.joinable()) thread_.join();
    }

    void Run()
    {
        started_ = true;
        try {
            sample_ = prepare_();
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    Prepare prepare_;
    std::atomic<bool> urgent_{false};
    bool started_ = false;
    std::unique_ptr<PreparedSample> sample_;
    std::exception_ptr error_;
    std::thread thread_;
};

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
        auto sample = PrepareSample(results, input, maxReads, referenceSet, std::nullopt, fastIndexing);
        FinishSample(results, *sample, writers);
    } else if (pairs->empty()) {
        RUN_LOG(WARN) << "Found no barcode-pairs to process";
    } else {
        // Each sample's reads, clusters and drafts are made while the sample
        // before it is phased, on the processors its phasing leaves idle.
        auto pair = pairs->begin();
        std::unique_ptr<PreparedSample> current =
            PrepareSample(results, input, maxReads, referenceSet, *pair, fastIndexing);
        while (current) {
            ++pair;
            std::optional<SampleAhead> next;
            if (pair != pairs->end())
                next.emplace([&, p = pair] {
                    return PrepareSample(results, input, maxReads, referenceSet, *p, fastIndexing, true);
                });
            FinishSample(results, *current, writers);
            current.reset();
            if (next) current = next->Take();
        }
    }
    writers.WriteInputReportTotals();
    return 0;
}

}  // namespace Tarsel
}  // namespace Quorin
