#pragma once

// The command-line options of both programs: every option definition, the
// option groups in the order the programs show them, the task options their
// tool contracts publish, and the two program interfaces.

#include <cstdint>
#include <string>

#include <quorin/cli/ContractSpec.h>
#include <quorin/cli/Interface.h>
#include <quorin/cli/OptionDefinition.h>
#include <quorin/cli/Results.h>

namespace Quorin {
namespace Tarsel {

// "qrtarsel 2.4.2 (commit ...) | mirelle 3.0.0 (commit ...)", shared by both programs.
const std::string& TarselVersionText();

// Group builders: each adds one titled group to the interface.
void AddGeneralOptions(CLI::Interface& interface);
void AddBarcodeOptions(CLI::Interface& interface);
void AddDataFilteringOptions(CLI::Interface& interface);        // with cluster_guide
void AddGuidedDataFilteringOptions(CLI::Interface& interface);  // without cluster_guide
void AddLowMinLengthDataFilteringOptions(CLI::Interface& interface);
void AddCoarseClusteringOptions(CLI::Interface& interface);        // max_reads 2000
void AddGuidedCoarseClusteringOptions(CLI::Interface& interface);  // max_reads 1000
void AddFinePhasingOptions(CLI::Interface& interface);
void AddPostProcessingOptions(CLI::Interface& interface);
void AddResultOptions(CLI::Interface& interface);

// Task-option registrations: each adds (option id, display name) pairs to the
// task's option map; an id already present keeps its first display name.
void RegisterGeneralTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterBarcodeTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterDataFilteringTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterGuidedDataFilteringTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterLowMinLengthDataFilteringTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterCoarseClusteringTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterGuidedCoarseClusteringTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterFinePhasingTaskOptions(CLI::ToolContract::TaskSpec& task);
void RegisterResultTaskOptions(CLI::ToolContract::TaskSpec& task);

// The interface of the guided program tarselgc (positional GUIDE and INPUT).
CLI::Interface CreateGuidedInterface();
// The interface of the plain program tarsel (positional INPUT, cluster_guide option).
CLI::Interface CreatePlainInterface();

// Worker threads for clustering and phasing: the processor count of a
// resolved tool contract, unchanged, else EffectiveThreadCount(num_threads).
// A contract's count of 0 throws std::invalid_argument: the run body checks
// it before anything is read or written.
int32_t NumThreads(const CLI::Results& results);

}  // namespace Tarsel
}  // namespace Quorin
