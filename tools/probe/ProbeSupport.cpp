/*
 * Every parse failure here throws std::invalid_argument, and every failed model lookup throws
 * std::runtime_error, so a subcommand can call these helpers without checking results and let the
 * exception leave it. ParseMutation is built on ParseCount. Options keeps the usage text so that a
 * missing required option is reported like a malformed one. ModelKeyFor changes the process-wide
 * model registry, so which key it returns depends on what was registered before the call.
 */
#include "ProbeSupport.h"

#include <set>
#include <stdexcept>
#include <type_traits>

#include <quorin/consensus/ModelKey.h>
#include <quorin/consensus/ModelRegistry.h>

namespace Probe {

using Quorin::Consensus::Mutation;

void UsageError(const std::string& usage) { throw std::invalid_argument("usage: " + usage); }

void RequireArgs(const Args& args, const std::size_t count, const std::string& usage)
{
    if (args.size() != count) UsageError(usage);
}

uint64_t ParseCount(const std::string& text, const std::string& what)
{
    // The digit-only check turns away signs and spaces, which std::stoull would otherwise accept
    // (it wraps a leading '-'), so only overflow is left for the catch below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("not a non-negative number for " + what + ": '" + text + "'");
    try {
        return std::stoull(text);
    } catch (const std::out_of_range&) {
        // For example, a 20-digit value above 18446744073709551615 lands here.
        throw std::invalid_argument("number out of range for " + what + ": '" + text + "'");
    }
}

template <typename T>
T ParseNumber(const std::string& text, const std::string& what)
{
    size_t used = 0;
    T value{};
    try {
        if constexpr (std::is_same_v<T, int>)
            value = std::stoi(text, &used);
        else if constexpr (std::is_same_v<T, float>)
            value = std::stof(text, &used);
        else
            value = std::stod(text, &used);
    } catch (const std::exception&) {
        // No number, or one out of range, is folded into the same "not a number" error below.
        used = 0;
    }
    // Trailing text is refused: "12x" parses 12 with used 2 of 3. Leading whitespace is still
    // skipped by the std functions and counted in `used`.
    if (used == 0 || used != text.size()) throw std::invalid_argument("not a number for " + what + ": '" + text + "'");
    return value;
}

// The template body is defined only here, so only these three types link.
template int ParseNumber<int>(const std::string&, const std::string&);
template float ParseNumber<float>(const std::string&, const std::string&);
template double ParseNumber<double>(const std::string&, const std::string&);

Mutation ParseMutation(const std::string& text)
{
    // The type must be the single character before the first colon, and a second colon must
    // follow. "D:3:2" gives c1 1 and c2 3, so start is "3" and rest is "2".
    const size_t c1 = text.find(':');
    const size_t c2 = c1 == std::string::npos ? c1 : text.find(':', c1 + 1);
    if (c1 != 1 || c2 == std::string::npos)
        throw std::invalid_argument("mutation must be D:start:len, I:start:BASES or S:start:BASES: '" + text +
                                    "'");
    const size_t start = ParseCount(text.substr(2, c2 - 2), "mutation start");
    const std::string rest = text.substr(c2 + 1);
    // The type letter is case-sensitive: "d:3:2" reaches the default branch.
    switch (text[0]) {
        case 'D': return Mutation::Deletion(start, ParseCount(rest, "deletion length"));
        case 'I': return Mutation::Insertion(start, rest);
        case 'S': return Mutation::Substitution(start, rest);
        default:
            throw std::invalid_argument("unknown mutation type '" + text.substr(0, 1) + "' (expected D, I or S)");
    }
}

// Any argument starting with "--" is taken as a name, and the next argument is its value even if
// it also starts with "--". With both names known, "--a --b" stores "--b" as the value of --a.
Options::Options(const Args& args, const std::set<std::string>& known, const std::string& usage) : usage_(usage)
{
    for (size_t k = 0; k < args.size(); ++k) {
        if (args[k].rfind("--", 0) != 0) {
            positional.push_back(args[k]);
            continue;
        }
        // An unknown name, a name with no value after it, or a repeated name is a usage error.
        if (!known.count(args[k]) || k + 1 == args.size() || named_.count(args[k])) UsageError(usage_);
        named_[args[k]] = args[k + 1];
        ++k;
    }
}

const std::string& Options::Get(const std::string& name) const
{
    const auto found = named_.find(name);
    if (found == named_.end()) UsageError(usage_);
    return found->second;
}

std::optional<std::string> Options::Find(const std::string& name) const
{
    const auto found = named_.find(name);
    if (found == named_.end()) return std::nullopt;
    return found->second;
}

std::string ModelKeyFor(const std::string& model)
{
    using namespace Quorin::Consensus;
    ModelRegistry::RegisterBuiltins(nullptr);
    const std::string prefix = "builtin:";
    if (model.rfind(prefix, 0) == 0) {
        const std::string chemistry = model.substr(prefix.size());
        // Returns the first listed key whose chemistry matches exactly and whose origin is
        // Compiled, so a model of the same chemistry loaded from a file is passed over.
        for (const auto& key : ModelRegistry::ListModels()) {
            const ModelKey parsed = ParseModelKey(key);
            if (parsed.Chemistry == chemistry && parsed.Origin == ModelOrigin::Compiled) return key;
        }
        throw std::runtime_error("no built-in model for chemistry '" + chemistry + "'");
    }
    // The keys are snapshotted before loading so the loaded model is found by difference. If the
    // file adds several, the first new one in ListModels order is returned; if it only
    // re-registers existing keys, the error below follows.
    const std::set<std::string> before = ModelRegistry::ListModels();
    if (ModelRegistry::LoadModels(model) == 0) throw std::runtime_error("cannot load model file '" + model + "'");
    for (const auto& key : ModelRegistry::ListModels())
        if (!before.count(key)) return key;
    throw std::runtime_error("model file '" + model + "' registered no new model");
}

}  // namespace Probe
