// Model JSON files: loaded through the model path option's call; a model
// that registers is then created for a read and scores it against a
// template, as polishing does.

#include <limits>
#include <set>

#include "FuzzSupport.h"

using namespace Quorin;
using namespace Quorin::Consensus;

namespace {

void ScoreWith(const std::string& key)
{
    const Data::SNR snr{8, 9, 10, 11};
    const std::string tpl = "ACGTTGCAACGGTTAACCGGTTTTAAACCCGGGTTTACG";
    const std::string seq = "ACGTTGCACGGTTAACCGGTTTAAACCCGGGGTTTACG";
    const std::vector<uint8_t> features(seq.size(), 3);
    const Data::Read read{"m/1/0_38", seq, features, features, snr, key};
    const Data::MappedRead mapped{read, Data::StrandType::FORWARD, 0, tpl.size(), true, true};
    auto window = std::make_unique<Template>(tpl, ModelRegistry::Create(key, snr));
    Evaluator evaluator{std::move(window), mapped, std::numeric_limits<double>::quiet_NaN(), 12.5};
    if (evaluator.IsValid()) evaluator.LL();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    static const bool builtins = ModelRegistry::RegisterBuiltins(&builtins);
    // Keys registered so far; a key is new once only, and the registry keeps
    // every model for the life of the process.
    static std::set<std::string> known = ModelRegistry::ListModels();

    const std::string path = FuzzSupport::WriteScratchFile("model.json", data, size);
    FuzzSupport::Refusable([&] {
        if (ModelRegistry::LoadModels(path) == 0) return;
        for (const std::string& key : ModelRegistry::ListModels())
            if (known.insert(key).second) FuzzSupport::Refusable([&] { ScoreWith(key); });
    });
    return 0;
}
