/*
 * Writes the tool contract of an Interface as one JSON document. Print builds the driver block,
 * the contract metadata, inputs, outputs, resources and schema options from the interface's
 * contract spec, then serialises the whole document at once. Each part reads ToolContractConfig,
 * which throws when the interface never enabled a contract. Schema options are matched to
 * registered options by id, and each gets a type derived from its default value. The toolkit
 * version functions also live here.
 */
#include <quorin/cli/JsonPrinter.h>
#include <quorin/cli/ToolkitVersion.h>

#include <array>
#include <stdexcept>

namespace Quorin {
namespace CLI {

// The string and the triple are separate literals, so a version change has to update both.
std::string ToolkitVersion() { return "0.4.1"; }

std::tuple<int, int, int> ToolkitVersionTriple() { return {0, 4, 1}; }

namespace ToolContract {

namespace {

// Option stores null when it has no choices, so only a non-empty array counts.
bool HasChoices(const nlohmann::json& object)
{
    const auto found = object.find("choices");
    return found != object.end() && found->is_array() && !found->empty();
}

// The switch covers each named enumerator; the throw is reached only by a value outside them.
std::string TaskTypeText(const TaskKind kind)
{
    switch (kind) {
        case TaskKind::STANDARD:
            return "qrweave.task_types.standard";
        case TaskKind::SCATTERED:
            return "qrweave.task_types.scattered";
        case TaskKind::GATHERED:
            return "qrweave.task_types.gathered";
    }
    throw std::runtime_error("CLI::ToolContract::JsonPrinter - unknown task type");
}

// The enumerator's integer value indexes the array, so 0 gives "$tmpdir". Any value of 4 or more
// throws. A negative value turns into a huge size_t and throws as well.
std::string ResourceText(const ResourceKind kind)
{
    static const std::array<const char*, 4> texts = {"$tmpdir", "$tmpfile", "$logfile",
                                                     "$outputdir"};
    const auto index = static_cast<std::size_t>(static_cast<std::int32_t>(kind));
    if (index >= texts.size())
        throw std::runtime_error("CLI::ToolContract::JsonPrinter - unknown resource type");
    return texts[index];
}

}  // namespace

// nlohmann::json objects keep their keys sorted, so the printed key order is alphabetical whatever
// order the assignments run in.
void JsonPrinter::Print(const Interface& interface, std::ostream& out, const int indent)
{
    nlohmann::json document = nlohmann::json::object();
    document["driver"] = DriverJson(interface);
    document["schema_version"] = "2.0.0";

    const auto& task = interface.ToolContractConfig().task;
    nlohmann::json contract = nlohmann::json::object();
    contract["_comment"] = "Created by v" + ToolkitVersion();
    contract["description"] = interface.ApplicationDescription();
    contract["name"] = interface.ApplicationName();
    contract["is_distributed"] = task.isDistributed;
    contract["tool_contract_id"] = task.taskId;
    // A zero nproc prints as "$max_nproc" and any other count as a number, for example 4.
    contract["nproc"] = task.nproc == 0 ? nlohmann::json("$max_nproc") : nlohmann::json(task.nproc);
    contract["task_type"] = TaskTypeText(task.taskType);

    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& input : task.inputTypes)
        inputs.push_back({{"description", input.description},
                          {"file_type_id", input.fileTypeId},
                          {"id", input.id},
                          {"title", input.title}});
    contract["input_types"] = std::move(inputs);

    nlohmann::json outputs = nlohmann::json::array();
    for (const auto& output : task.outputTypes)
        outputs.push_back({{"default_name", output.defaultName},
                           {"description", output.description},
                           {"file_type_id", output.fileTypeId},
                           {"id", output.id},
                           {"title", output.title}});
    contract["output_types"] = std::move(outputs);

    nlohmann::json resources = nlohmann::json::array();
    for (const auto kind : task.resourceTypes)
        resources.push_back(ResourceText(kind));
    contract["resource_types"] = std::move(resources);
    contract["schema_options"] = SchemaOptionsJson(interface);

    document["tool_contract"] = std::move(contract);
    document["tool_contract_id"] = task.taskId;
    document["version"] = interface.ApplicationVersion();

    // Serialised in full before anything is written.
    out << document.dump(indent);
}

// An empty exe becomes the application name followed by " --resolved-tool-contract", for example
// "app --resolved-tool-contract". An empty serialisation format becomes "json".
nlohmann::json JsonPrinter::DriverJson(const Interface& interface)
{
    const auto& driver = interface.ToolContractConfig().driver;
    nlohmann::json env = nlohmann::json::object();
    for (const auto& [key, value] : driver.env)
        env[key] = value;
    nlohmann::json json = nlohmann::json::object();
    json["env"] = std::move(env);
    json["exe"] = driver.exe.empty() ? interface.ApplicationName() + " --resolved-tool-contract"
                                     : driver.exe;
    json["serialization"] = driver.serialization.empty() ? "json" : driver.serialization;
    return json;
}

// Each option's id becomes "<prefix>.task_options.<id>". The prefix is the alternative contract
// name when one is set, otherwise the application name. Each entry needs a linear search of the
// registered options, and an id with no registered option throws.
nlohmann::json JsonPrinter::SchemaOptionsJson(const Interface& interface)
{
    const auto& prefix = interface.AlternativeToolContractName().empty()
                             ? interface.ApplicationName()
                             : interface.AlternativeToolContractName();
    nlohmann::json result = nlohmann::json::array();
    // The task options' map is ordered by id, which is the printed order.
    for (const auto& [id, displayName] : interface.ToolContractConfig().task.options) {
        const Option* match = nullptr;
        for (const auto& option : interface.RegisteredOptions())
            if (option.ToJson().at("id") == id) {
                match = &option;
                break;
            }
        if (!match)
            throw std::runtime_error("Quorin::CLI - could not find option with id: " + id);

        const auto& object = match->ToJson();
        nlohmann::json entry = nlohmann::json::object();
        entry["default"] = object.value("defaultValue", nlohmann::json{});
        entry["description"] = object.value("description", std::string{});
        entry["id"] = prefix + ".task_options." + id;
        entry["name"] = displayName;
        entry["optionTypeId"] = OptionTypeId(*match);
        if (HasChoices(object)) entry["choices"] = object.at("choices");
        result.push_back(std::move(entry));
    }
    return result;
}

// Boolean defaults give "boolean" even when choices are present. Integer, float and string
// defaults get a "choice_" prefix when the option has choices; for example, default 5 with choices
// [1, 5] gives "choice_integer". Any other default type throws.
std::string JsonPrinter::OptionTypeId(const Option& option)
{
    const auto& object = option.ToJson();
    const auto found = object.find("defaultValue");
    const std::string prefix = HasChoices(object) ? "choice_" : "";
    if (found != object.end()) {
        switch (found->type()) {
            case nlohmann::json::value_t::boolean:
                return "boolean";
            case nlohmann::json::value_t::number_integer:
            case nlohmann::json::value_t::number_unsigned:
                return prefix + "integer";
            case nlohmann::json::value_t::number_float:
                return prefix + "float";
            case nlohmann::json::value_t::string:
                return prefix + "string";
            default:
                break;
        }
    }
    throw std::runtime_error("Quorin::CLI::ToolContract::JsonPrinter - unknown type for option: " +
                             object.value("id", std::string{}));
}

}  // namespace ToolContract
}  // namespace CLI
}  // namespace Quorin
