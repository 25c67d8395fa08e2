#pragma once

// The process-wide catalogue of consensus models: compiled-in models, the
// chemistry bundle's model files and model files named by the user, each
// filed under a ModelKey and reached through its ModelCreator.

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <utility>

#include <quorin/consensus/ModelKey.h>

namespace Quorin {
namespace Data {
struct SNR;
struct MappedRead;
}  // namespace Data

namespace Consensus {

class ModelConfig;
class ModelCreator;

class ModelRegistry
{
public:
    // Files the creator under the key; false (and the offered creator
    // destroyed) when the key is already present.
    static bool Register(const ModelKey& key, std::unique_ptr<ModelCreator> creator);

    // Registers the compiled-in models and the model forms, once.
    static bool RegisterBuiltins(const void* caller);

    // The text of every registered key, after the bundle load.
    static std::set<std::string> ListModels();
    // The distinct chemistry names of ListModels.
    static std::set<std::string> AvailableChemistries();

    // The full key text of the registered model that serves a request: a
    // bare chemistry, "chemistry::form" or a full key text.
    static std::optional<std::string> ResolveModel(const std::string& request);
    // Makes the resolved model the one every read gets; false when nothing
    // resolves (the forced model is then left as it was).
    static bool OverrideModel(const std::string& request);

    static std::unique_ptr<ModelConfig> Create(const std::string& chemistry, const Data::SNR& snr);
    static std::unique_ptr<ModelConfig> CreateForRead(const Data::MappedRead& read);

    // Model files from a directory or a single file, as FromFile models;
    // returns the number registered.
    static size_t LoadModels(const std::string& path);
    static bool LoadModelFile(const std::string& path, ModelOrigin origin);
    // The paths of a directory's entries that a directory scan takes as model
    // files (names ending in ".json"), sorted; nothing when the directory
    // cannot be listed. Callers that must know which files a run reads use
    // this too.
    static std::optional<std::vector<std::string>> ModelDirectoryFiles(const std::string& path);
    // (success, number registered). A strict scan fails on any entry that
    // fails; otherwise failed files are logged and skipped.
    static std::pair<bool, size_t> LoadModelDirectory(const std::string& path, ModelOrigin origin,
                                                      bool strict);
    // Loads the chemistry bundle's models once, when ZERN_CHEMISTRY_BUNDLE_DIR
    // names a bundle; throws ModelError when its model directory fails.
    static void LoadBundleModels();
    // Reads one JSON model file and registers its model.
    static bool LoadModelJson(const std::string& path, ModelOrigin origin);
    // The same, with the reason of a failure in *why.
    static bool LoadModelJson(const std::string& path, ModelOrigin origin, std::string* why);
};

}  // namespace Consensus
}  // namespace Quorin
