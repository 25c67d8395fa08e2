// The steps of the whole-run analysis that prepare models and read indexes.

#include <exception>
#include <set>
#include <string>

#include <quorin/bam/file/BamInput.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/logging/Logging.h>

#include "AmpliconAnalysis.h"
#include "common/LogAs.h"

// Run-level lines are logged under the "AmpliconAnalysis" name.
#define RUN_LOG(level) TARSEL_LOG_AS("AmpliconAnalysis", level)

namespace Quorin {
namespace Tarsel {
namespace {

// Joins names in the set's sorted order with ", "; {"B","A"} gives "A, B", and an empty set gives
// "".
std::string Join(const std::set<std::string>& names)
{
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

}  // namespace

namespace detail {

// Returns false, after a fatal log line, at the first failure. Without model_spec, every chemistry
// of the input must have a registered model; with model_spec, that one model overrides the
// selection and the input's chemistries are not checked.
bool SelectModels(const CLI::Results& results, const BAM::DataSetDocument& input)
{
    using Consensus::ModelRegistry;

    const std::string modelPath = results["model_path"].get<std::string>();
    if (!modelPath.empty()) {
        RUN_LOG(INFO) << "loading model parameters from: '" << modelPath << "'";
        // A load that yields zero models counts as a failure.
        if (ModelRegistry::LoadModels(modelPath) == 0) {
            RUN_LOG(FATAL) << "Failed to load models from: " << modelPath;
            return false;
        }
    }

    // Read after loading, so models from model_path are counted as available.
    const std::set<std::string> available = ModelRegistry::AvailableChemistries();
    RUN_LOG(INFO) << "found consensus models for: (" << Join(available) << ")";

    std::set<std::string> used;
    const std::string modelSpec = results["model_spec"].get<std::string>();
    if (modelSpec.empty()) {
        // ChemistryNames can throw for a non-Quorin BAM; that error is not caught here.
        used = input.ChemistryNames();
        std::set<std::string> unsupported;
        // All unsupported chemistries are collected, so the log names every one of them and not
        // just the first.
        for (const auto& chemistry : used)
            if (available.count(chemistry) == 0) unsupported.insert(chemistry);
        if (!unsupported.empty()) {
            RUN_LOG(FATAL) << "unsupported chemistries found: " << Join(unsupported);
            return false;
        }
    } else {
        RUN_LOG(INFO) << "overriding model selection with: '" << modelSpec << "'";
        if (!ModelRegistry::OverrideModel(modelSpec)) {
            RUN_LOG(FATAL) << "Failed to find specified model: " << modelSpec;
            return false;
        }
        used.insert(modelSpec);
    }
    RUN_LOG(INFO) << "using consensus models for: (" << Join(used) << ")";
    return true;
}

}  // namespace detail

// Returns true only when every BAM file of the input ends up with a .qri index, either found or
// generated. ignore_bam_index turns fast indexing off regardless, and an input with no BAM files
// gives true.
bool UseQuorinIndices(const CLI::Results& results, const BAM::DataSetDocument& input)
{
    if (results["ignore_bam_index"].get<bool>()) {
        QR_LOG_WARN << "ignoring .qri indices - fast indexing disabled";
        return false;
    }

    const bool generate = results["generate_bam_index"].get<bool>();
    bool allPresent = true;
    // ResolvedBamFiles opens every file again on each call.
    for (const auto& bam : input.ResolvedBamFiles()) {
        if (bam.QriFileExists()) {
            QR_LOG_INFO << "found .qri index for file: " << bam.Filename();
        } else if (generate) {
            // A generation failure is logged and disables fast indexing instead of throwing; the
            // loop goes on, so every file still gets its attempt.
            try {
                bam.CreateQriFile();
                QR_LOG_INFO << "successfully generated .qri index for file: " << bam.Filename();
            } catch (const std::exception&) {
                QR_LOG_WARN << "failed to generate .qri index for file: " << bam.Filename();
                allPresent = false;
            }
        } else {
            QR_LOG_WARN << "no .qri index for file: " << bam.Filename();
            allPresent = false;
        }
    }

    if (allPresent) {
        QR_LOG_INFO << ".qri indices found or generated for all bam files - fast indexing enabled";
        return true;
    }
    QR_LOG_WARN << ".qri indices missing for some or all bam files - fast indexing disabled";
    return false;
}

}  // namespace Tarsel
}  // namespace Quorin
