/*
 * Holds the process-wide map from ModelKey to model creator, fills it from JSON files and
 * directories, resolves partial model names to registered keys, and builds a ModelConfig for a
 * read. ListModels and Create first load the bundle directory named by ZERN_CHEMISTRY_BUNDLE_DIR,
 * at most once successfully. OverrideModel pins one resolved name, which Create then uses for
 * every chemistry. A directory is loaded as its .json files in sorted name order, each through
 * LoadModelJson, and the first model registered under a key keeps it.
 */
#include <quorin/consensus/ModelRegistry.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelCreator.h>
#include <quorin/data/Read.h>
#include <quorin/exception/ModelError.h>

#include <quorin/logging/Logging.h>

namespace Quorin {
namespace Consensus {
namespace {

using ModelMap = std::map<ModelKey, std::unique_ptr<ModelCreator>>;

ModelMap& Models()
{
    static ModelMap models;
    return models;
}

std::optional<std::string>& ForcedModel()
{
    static std::optional<std::string> forced;
    return forced;
}

std::atomic<bool>& BundleModelsLoaded()
{
    static std::atomic<bool> loaded{false};
    return loaded;
}

std::mutex& ModelScanMutex()
{
    static std::mutex mutex;
    return mutex;
}

// ParseModelKey throws ModelNamingError when the text does not name a valid form and origin.
bool IsRegistered(const std::string& keyText)
{
    return Models().count(ParseModelKey(keyText)) > 0;
}

size_t CountSeparators(const std::string& text)
{
    size_t count = 0;
    // Counts non-overlapping separators, resuming the search just after each match.
    for (size_t pos = text.find("::"); pos != std::string::npos; pos = text.find("::", pos + 2))
        ++count;
    return count;
}

enum struct PathKind
{
    Missing,
    Directory,
    Regular,
    Other
};

// Follows symbolic links; the reason of a failed status goes to *why.
PathKind Kind(const std::string& path, std::string* why = nullptr)
{
    struct stat st;
    // Any stat failure, not only a missing entry, reports Missing; errno's text tells which it
    // was.
    if (::stat(path.c_str(), &st) != 0) {
        if (why) *why = std::strerror(errno);
        return PathKind::Missing;
    }
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    return PathKind::Other;
}

}  // namespace

bool ModelRegistry::Register(const ModelKey& key, std::unique_ptr<ModelCreator> creator)
{
    // On a duplicate key the existing entry stays, emplace returns false, and the rejected creator
    // is destroyed.
    return Models().emplace(key, std::move(creator)).second;
}

std::set<std::string> ModelRegistry::ListModels()
{
    // Listing triggers the bundle load, which throws ModelError if the bundle directory fails to
    // load.
    LoadBundleModels();
    std::set<std::string> result;
    for (const auto& entry : Models())
        result.insert(entry.first.ToString());
    return result;
}

std::set<std::string> ModelRegistry::AvailableChemistries()
{
    std::set<std::string> result;
    // Each key's text begins with its chemistry, so the part before the first colon is the
    // chemistry.
    for (const auto& text : ListModels())
        result.insert(text.substr(0, text.find(':')));
    return result;
}

std::optional<std::string> ModelRegistry::ResolveModel(const std::string& request)
{
    // Preference order: models loaded from files before bundled ones before compiled ones, and
    // forms from PwSnr down to Marginal.
    static const ModelOrigin origins[] = {ModelOrigin::FromFile, ModelOrigin::Bundled, ModelOrigin::Compiled};
    static const ModelForm forms[] = {ModelForm::PwSnr, ModelForm::PwSnrA, ModelForm::Snr, ModelForm::Marginal};

    // The number of "::" says how much the request names: 2 is a full key, 1 a chemistry and form,
    // 0 a chemistry alone. For "X", candidates run X::PwSnr::FromFile, X::PwSnr::Bundled,
    // X::PwSnr::Compiled, X::PwSnrA::FromFile and so on, and the first one registered is returned.
    switch (CountSeparators(request)) {
        case 2:
            // With two separators the text is parsed as it stands, so an unknown form or origin
            // name throws ModelNamingError instead of giving nullopt.
            if (IsRegistered(request)) return request;
            return std::nullopt;
        case 1:
            for (const auto origin : origins) {
                const std::string candidate = request + "::" + ModelOriginText(origin);
                if (IsRegistered(candidate)) return candidate;
            }
            return std::nullopt;
        case 0:
            // Form is the outer loop, so a preferred form at any origin beats a lesser form loaded
            // from a file.
            for (const auto form : forms)
                for (const auto origin : origins) {
                    const std::string candidate =
                        request + "::" + ModelFormText(form) + "::" + ModelOriginText(origin);
                    if (IsRegistered(candidate)) return candidate;
                }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool ModelRegistry::OverrideModel(const std::string& request)
{
    // No bundle load here: only models registered already can be resolved. A failed call leaves
    // any earlier override in place.
    const auto resolved = ResolveModel(request);
    if (!resolved) return false;
    ForcedModel() = *resolved;
    return true;
}

std::unique_ptr<ModelConfig> ModelRegistry::Create(const std::string& chemistry, const Data::SNR& snr)
{
    LoadBundleModels();
    // A forced model is used whatever chemistry is asked for; the chemistry then appears only in
    // the error.
    const std::optional<std::string> text = ForcedModel() ? ForcedModel() : ResolveModel(chemistry);
    if (!text) throw Exception::ChemistryNotFound(chemistry);
    const auto found = Models().find(ParseModelKey(*text));
    if (found == Models().end()) throw Exception::ChemistryNotFound(chemistry);
    return found->second->Create(snr);
}

std::unique_ptr<ModelConfig> ModelRegistry::CreateForRead(const Data::MappedRead& read)
{
    return Create(read.Chemistry, read.SignalToNoise);
}

void ModelRegistry::LoadBundleModels()
{
    // The flag is set only after a successful load. With the variable unset, or after a throw,
    // each later call looks again.
    if (BundleModelsLoaded()) return;
    const char* dir = std::getenv("ZERN_CHEMISTRY_BUNDLE_DIR");
    if (dir == nullptr || *dir == '\0') return;
    const std::string bundle(dir);
    // Strict: the first file that fails aborts the load, though models from the files before it
    // stay registered.
    if (!LoadModelDirectory(bundle + "/sable", ModelOrigin::Bundled, true).first)
        throw Exception::ModelError("unable to load sable model updates from: " + bundle);
    BundleModelsLoaded() = true;
}

bool ModelRegistry::LoadModelFile(const std::string& path, ModelOrigin origin)
{
    std::string why;
    const PathKind kind = Kind(path, &why);
    if (kind != PathKind::Regular) {
        // stat succeeded for these kinds, so why is still empty and gets its reason here.
        if (kind != PathKind::Missing) why = "not a regular file";
        QR_LOG_WARN << "failed to load model file '" << path << "': " << why;
        return false;
    }
    if (LoadModelJson(path, origin, &why)) return true;
    QR_LOG_WARN << "failed to load model file '" << path << "': " << why;
    return false;
}

std::optional<std::vector<std::string>> ModelRegistry::ModelDirectoryFiles(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    // A directory that cannot be opened gives nullopt, unlike one with no .json files, which gives
    // an empty list.
    if (dir == nullptr) return std::nullopt;
    // Sorted, so that which model wins a duplicate key never depends on the
    // order the file system lists entries in.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    std::vector<std::string> files;
    for (const auto& name : names) {
        std::string file = path + "/" + name;
        const size_t dot = file.rfind('.');
        // Only the suffix after the last dot of the full path counts: "a.json" is kept, while
        // "a.json.bak", "." and ".." are not. A directory named *.json is listed here and skipped
        // by the caller.
        if (dot == std::string::npos || file.compare(dot, std::string::npos, ".json") != 0) continue;
        files.push_back(std::move(file));
    }
    return files;
}

std::pair<bool, size_t> ModelRegistry::LoadModelDirectory(const std::string& path, ModelOrigin origin,
                                                          bool strict)
{
    if (Kind(path) != PathKind::Directory) return {false, 0};
    const auto files = ModelDirectoryFiles(path);
    if (!files) return {false, 0};

    // Held for the whole scan so that two directory loads do not interleave. The listing is taken
    // before the lock, so it reflects the directory as it was before any wait.
    const std::lock_guard<std::mutex> lock(ModelScanMutex());
    size_t count = 0;
    for (const std::string& file : *files) {
        std::string why;
        const PathKind kind = Kind(file, &why);
        // An entry that vanished after listing is fatal in strict mode and otherwise skipped with
        // a warning.
        if (kind == PathKind::Missing) {
            QR_LOG_WARN << "failed to load model file '" << file << "': " << why;
            if (strict) return {false, 0};
            continue;
        }
        // Non-regular entries are skipped silently, even in strict mode.
        if (kind != PathKind::Regular) continue;

        if (LoadModelFile(file, origin))
            ++count;
        else if (strict)
            return {false, 0};
    }
    // The count covers only files that registered a new model.
    return {true, count};
}

size_t ModelRegistry::LoadModels(const std::string& path)
{
    std::string why;
    switch (Kind(path, &why)) {
        case PathKind::Directory: {
            // Not strict: failing files are logged and skipped, and the result is false only when
            // the directory cannot be listed.
            const auto result = LoadModelDirectory(path, ParseModelOrigin("FromFile"), false);
            return result.first ? result.second : 0;
        }
        case PathKind::Regular:
            return LoadModelFile(path, ParseModelOrigin("FromFile")) ? 1 : 0;
        case PathKind::Missing:
            QR_LOG_WARN << "cannot read model path '" << path << "': " << why;
            return 0;
        // Sockets, devices and similar entries give 0 without a warning.
        default:
            return 0;
    }
}

}  // namespace Consensus
}  // namespace Quorin
