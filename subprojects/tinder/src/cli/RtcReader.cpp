#include <quorin/cli/RtcReader.h>

#include <cmath>
#include <sstream>
#include <stdexcept>

#include <quorin/logging/LogSeverity.h>

namespace Quorin {
namespace CLI {
namespace ToolContract {

namespace internal {

struct RtcReaderPrivate
{
    Interface interface;
};

}  // namespace internal

namespace {

// A contract is a few levels deep. Copying a JSON value recurses once per
// level, so a document of a million nested arrays would overflow the stack
// where the reader takes a member; it is refused while it is parsed.
constexpr int MaxContractDepth = 100;

nlohmann::json ParseBounded(std::istream& in)
{
    const nlohmann::json::parser_callback_t bound =
        [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
            if (depth > MaxContractDepth)
                throw std::runtime_error("Quorin::CLI - resolved tool contract nested deeper than " +
                                         std::to_string(MaxContractDepth) + " levels");
            return true;
        };
    return nlohmann::json::parse(in, bound);
}

// A member of an object; null when absent or when looking inside null.
// Anything else refuses the lookup with the JSON library's own type error.
nlohmann::json Member(const nlohmann::json& value, const char* key)
{
    if (value.is_null()) return nullptr;
    if (value.is_object()) {
        const auto found = value.find(key);
        return found == value.end() ? nlohmann::json{} : *found;
    }
    return value[key];  // throws: not an object
}

// "a.b.c" -> a, b, c; an empty part between two dots is kept, an empty
// last part is not.
std::vector<std::string> SplitAtDots(const std::string& key)
{
    std::vector<std::string> parts;
    std::istringstream in{key};
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    return parts;
}

void ReadFiles(const nlohmann::json& files, const std::map<std::uint64_t, std::string>& optionFor,
               Results& results)
{
    // size() and at() refuse non-arrays other than null and empty objects
    // with the JSON library's errors.
    const std::size_t count = files.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto& file = files.at(i);
        const auto mapped = optionFor.find(i);
        if (mapped != optionFor.end())
            results.StoreValue(mapped->second, file);
        else
            results.AppendPositional(file.get<std::string>());
    }
}

// Integers keep their low 16 bits and floating-point numbers are truncated
// toward zero first; a float far outside the range wraps the same way
// instead of overflowing the conversion.
std::uint16_t ProcessorCount(const nlohmann::json& nproc)
{
    if (nproc.is_number_float()) {
        double wrapped = std::fmod(std::trunc(nproc.get<double>()), 65536.0);
        if (wrapped < 0) wrapped += 65536.0;
        return static_cast<std::uint16_t>(wrapped);
    }
    return nproc.get<std::uint16_t>();
}

}  // namespace

RtcReader::RtcReader(const Interface& interface)
    : d_{std::make_unique<internal::RtcReaderPrivate>(internal::RtcReaderPrivate{interface})}
{}

RtcReader::~RtcReader() = default;

Results RtcReader::Read(std::istream& in) const
{
    const auto& task = d_->interface.ToolContractConfig().task;
    Results results{d_->interface};
    results.IsFromRTC(true);

    const nlohmann::json document = ParseBounded(in);
    const nlohmann::json contract = Member(document, "resolved_tool_contract");

    const nlohmann::json options = Member(contract, "options");
    for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string& key = it.key();
        const auto parts = SplitAtDots(key);
        if (parts.size() != 3)
            throw std::runtime_error("Quorin::CLI - unexpected option ID format: " + key);
        results.StoreValue(parts[2], it.value());
    }

    results.Severity(Logging::SeverityFromText(Member(contract, "log_level").get<std::string>()));
    results.NumProcessors(ProcessorCount(Member(contract, "nproc")));

    ReadFiles(Member(contract, "input_files"), task.inputFileOptions, results);
    ReadFiles(Member(contract, "output_files"), task.outputFileOptions, results);
    return results;
}

}  // namespace ToolContract
}  // namespace CLI
}  // namespace Quorin
