#include "RunBody.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <quorin/cli/Option.h>
#include <quorin/logging/FatalHandlers.h>
#include <quorin/logging/Logger.h>

#include "AmpliconAnalysis.h"
#include "BaseFeatureCheck.h"
#include "common/LogAs.h"
#include "Options.h"
#include "OutputPath.h"
#include "readsets/ReferenceSet.h"
#include "RunFiles.h"

#define RUNNER_LOG(level) TARSEL_LOG_AS("Runner", level)

namespace Quorin {
namespace Tarsel {
namespace {

// Positional arguments: an empty text when they are right, else the FATAL
// message for them.
std::string PositionalError(size_t count, Program program)
{
    if (program == Program::Guided) {
        if (count == 0) return "Missing GUIDE and INPUT files";
        if (count == 1) return "Missing INPUT file";
        if (count > 2) return "Too many arguments for GUIDE and  INPUT";
        return {};
    }
    if (count == 0) return "Missing INPUT";
    if (count > 1) return "Too many arguments for INPUT";
    return {};
}

Logging::LogSeverity RunLogLevel(const CLI::Results& results)
{
    Logging::LogSeverity level = results.Severity();
    if (results.IsFromRTC()) return level;
    const std::string verboseId =
        CLI::Option::DefaultVerboseOption().ToJson().at("id").get<std::string>();
    if (!results[verboseId].get<bool>()) return level;
    if (level == Logging::LogSeverity::INFO) return Logging::LogSeverity::DEBUG;
    RUNNER_LOG(FATAL) << "Conflicting options: --logLevel and --verbose cannot both be set";
    std::exit(-1);
}

// The log file's stream: the run logger outlives the run body (it is freed at
// process exit), so the stream is never destroyed; every line is flushed as
// it is written. Held here, it stays reachable to the end: a leak checker
// takes it for what it is, an object of the whole process.
std::ofstream* runLogFile = nullptr;

void InstallRunLogger(const CLI::Results& results, Logging::LogSeverity level)
{
    const std::string logFile = results["log_file"].get<std::string>();
    std::ostream* stream = &std::cerr;
    if (!logFile.empty()) stream = runLogFile = new std::ofstream(logFile, std::ios::out | std::ios::trunc);
    auto* logger = new Logging::Logger(*stream, level);
    Logging::Logger::Current(logger);
    Logging::HookFatalHandlers(Logging::Logger::Current());
}

}  // namespace

int RunBody(const CLI::Results& results, Program program)
{
#if defined(__GLIBC__)
    // The consensus matrices are blocks of a few hundred kB that live for a
    // phase. glibc raises its mapping threshold as such blocks are freed and
    // then carves them from its heaps, where the freed space stays resident:
    // a run held a sixth more than it ever used at once. Mapped directly,
    // they go back to the system when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    const std::vector<std::string> arguments = results.PositionalArguments();
    const std::string argumentError = PositionalError(arguments.size(), program);
    if (!argumentError.empty()) {
        RUNNER_LOG(FATAL) << argumentError;
        return 1;
    }

    // The worker count is first needed deep into the first sample; a count
    // that cannot be used is refused before anything is read or written.
    try {
        NumThreads(results);
    } catch (const std::invalid_argument& e) {
        RUNNER_LOG(FATAL) << e.what();
        return -1;
    }

    const bool guided = program == Program::Guided;
    const std::string guidePath =
        guided ? arguments[0] : results["cluster_guide"].get<std::string>();
    const std::string inputPath = guided ? arguments[1] : arguments[0];
    BAM::DataSetDocument input{inputPath};

    CheckFullLengthInput(results, input);

    std::shared_ptr<ReferenceSet> referenceSet;
    if (guided || !guidePath.empty())
        referenceSet = std::make_shared<ReferenceSet>(results, guidePath);

    // The log file is opened truncating just below; the subread reports,
    // named by the barcode pairs, are checked once those are known.
    RefuseUnsafeOutputs(RunOutputFiles(results), RunInputFiles(results, input));
    InstallRunLogger(results, RunLogLevel(results));

    RUNNER_LOG(DEBUG) << (guided ? "Tarsel-GC" : "Tarsel")
                      << " called with the following options \"" << results.InputCommandLine()
                      << "\"";

    if (!BaseFeatureCheck(input)) {
        RUNNER_LOG(FATAL) << "Missing base features: IPD or PulseWidth";
        std::exit(-1);
    }

    const uint64_t maxReads = results["max_reads"].get<uint64_t>();
    return AmpliconAnalysis(results, input, maxReads, referenceSet);
}

}  // namespace Tarsel
}  // namespace Quorin
