/*
 * Checks JsonPrinter, which turns an Interface with an enabled tool contract into one JSON
 * document: driver, schema version, the contract body with the exported task options as
 * schema_options, and the application version. Program builds a fixed interface with one option of
 * each default type. A TaskSpec's options choose which of these are exported and under what
 * display name. The tests pin the compact output byte for byte, the defaults and indentation, and
 * the mapping from default and choices to an option type id. Each failure case tried must throw
 * before any byte reaches the stream.
 */
#include <quorin/cli/JsonPrinter.h>
#include <quorin/cli/ToolkitVersion.h>

#include <sstream>

#include "CliTestSupport.h"

using namespace Quorin::CLI;
using namespace Quorin::CLI::ToolContract;
using CliTest::ExpectError;

namespace {

// Each option's default type and choices decide its type id. Option arr has an array default,
// which has no type id, so it matters only when a TaskSpec lists it.
Interface Program(const TaskSpec& task, const DriverSpec& driver = {})
{
    Interface interface{"prog", "A program.", "2.1"};
    interface.AddOptionGroup(
        "G", {Option{"b", {"b"}, "Flag.", true, nlohmann::json{true}, 0},
              Option{"Z", {"Z"}, "Upper.", 1.5, nullptr, 0},
              Option{"a", {"a"}, "Pick.", 2, nlohmann::json{1, 2}, 0},
              Option{"s", {"s"}, "Text.", "x", nullptr, 0},
              Option{"u", {"u"}, "Count.", 3u, nlohmann::json{3u}, 0},
              Option{"arr", {"arr"}, "Array.", nlohmann::json::array(), nullptr, 0}});
    interface.EnableToolContract(ContractSpec{task, driver});
    return interface;
}

// An indent of -1 gives compact single-line output; a positive indent pretty-prints with that many
// blanks per level.
std::string Printed(const Interface& interface, int indent)
{
    std::ostringstream out;
    JsonPrinter::Print(interface, out, indent);
    return out.str();
}

}  // namespace

TEST(JsonPrinter, PrintsTheWholeDocument)
{
    TaskSpec task{"prog.tasks.prog"};
    task.nproc = 8;
    task.isDistributed = false;
    task.taskType = TaskKind::GATHERED;
    // Only the listed options are exported. Each display name becomes the "name" of its schema
    // option.
    task.options = {{"b", "Bee"}, {"a", "Ay"}, {"Z", "Zed"}, {"s", "Es"}, {"u", "You"}};
    task.inputTypes = {{"in", "In", "Input.", "Type.In"}};
    task.outputTypes = {{"out", "Out", "Output.", "Type.Out", "result"}};
    task.resourceTypes = {ResourceKind::OUTPUT_DIR, ResourceKind::TMP_DIR};
    // The fields are, in order, exe, serialization and env, as they appear under "driver" in the
    // output.
    DriverSpec driver{"run-prog", "avro", {{"K", "V"}}};

    // Keys come out sorted. Schema options appear as Z, a, b, s, u, in id order with uppercase
    // first, not in the order task.options lists them. Each schema option id is the application
    // name, ".task_options." and the option id, and "choices" appears only for options that have
    // them. GATHERED and the two resource kinds map to fixed strings, and tool_contract_id is
    // repeated at the top level.
    const std::string compact = Printed(Program(task, driver), -1);
    EXPECT_EQ(
        R"({"driver":{"env":{"K":"V"},"exe":"run-prog","serialization":"avro"},"schema_version":"2.0.0",)"
        R"("tool_contract":{"_comment":"Created by v0.4.1","description":"A program.",)"
        R"("input_types":[{"description":"Input.","file_type_id":"Type.In","id":"in","title":"In"}],)"
        R"("is_distributed":false,"name":"prog","nproc":8,)"
        R"("output_types":[{"default_name":"result","description":"Output.","file_type_id":"Type.Out","id":"out","title":"Out"}],)"
        R"("resource_types":["$outputdir","$tmpdir"],"schema_options":[)"
        R"({"default":1.5,"description":"Upper.","id":"prog.task_options.Z","name":"Zed","optionTypeId":"float"},)"
        R"({"choices":[1,2],"default":2,"description":"Pick.","id":"prog.task_options.a","name":"Ay","optionTypeId":"choice_integer"},)"
        R"({"choices":[true],"default":true,"description":"Flag.","id":"prog.task_options.b","name":"Bee","optionTypeId":"boolean"},)"
        R"({"default":"x","description":"Text.","id":"prog.task_options.s","name":"Es","optionTypeId":"string"},)"
        R"({"choices":[3],"default":3,"description":"Count.","id":"prog.task_options.u","name":"You","optionTypeId":"choice_integer"}],)"
        R"("task_type":"qrweave.task_types.gathered","tool_contract_id":"prog.tasks.prog"},)"
        R"("tool_contract_id":"prog.tasks.prog","version":"2.1"})",
        compact);
}

TEST(JsonPrinter, DefaultsAndLayout)
{
    // With a default DriverSpec, exe becomes the application name plus --resolved-tool-contract
    // and serialization becomes json. Empty lists and maps still print as [] and {}.
    const Interface interface = Program(TaskSpec{"t"});
    const std::string pretty = Printed(interface, 4);
    EXPECT_EQ('}', pretty.back());
    EXPECT_NE(std::string::npos, pretty.find("\n    \"driver\": {\n        \"env\": {},\n"
                                             "        \"exe\": \"prog --resolved-tool-contract\",\n"
                                             "        \"serialization\": \"json\"\n    },\n"));
    EXPECT_NE(std::string::npos, pretty.find("\"input_types\": [],"));
    EXPECT_NE(std::string::npos, pretty.find("\"schema_options\": [],"));
    EXPECT_NE(std::string::npos, pretty.find("\"nproc\": 1,"));
    EXPECT_EQ(std::string::npos, Printed(interface, -1).find('\n'));

    TaskSpec any{"t"};
    any.nproc = 0;
    // An nproc of 0 is written as the string "$max_nproc" instead of a number.
    EXPECT_NE(std::string::npos, Printed(Program(any), -1).find(R"("nproc":"$max_nproc")"));

    Interface alternative = Program([] {
        TaskSpec task{"t"};
        task.options = {{"s", "Es"}};
        return task;
    }());
    // An alternative name replaces the application name as the prefix of the schema option ids.
    alternative.AlternativeToolContractName("alt");
    EXPECT_EQ("alt.task_options.s", JsonPrinter::SchemaOptionsJson(alternative)[0]["id"]);
}

TEST(JsonPrinter, FailuresWriteNothing)
{
    // Each case must throw with the given text and leave the stream empty, so no partial document
    // is written.
    const auto expectNothingWritten = [](const Interface& interface, const std::string& message) {
        std::ostringstream out;
        ExpectError([&] { JsonPrinter::Print(interface, out, 4); }, message);
        EXPECT_EQ("", out.str());
    };
    TaskSpec unknownOption{"t"};
    unknownOption.options = {{"missing", "M"}};
    expectNothingWritten(Program(unknownOption),
                         "Quorin::CLI - could not find option with id: missing");

    TaskSpec badType{"t"};
    // Enum values outside the known ones (3 for TaskKind, 4 for ResourceKind) make the printer
    // throw.
    badType.taskType = static_cast<TaskKind>(3);
    expectNothingWritten(Program(badType), "CLI::ToolContract::JsonPrinter - unknown task type");

    TaskSpec badResource{"t"};
    badResource.resourceTypes = {static_cast<ResourceKind>(4)};
    expectNothingWritten(Program(badResource),
                         "CLI::ToolContract::JsonPrinter - unknown resource type");

    TaskSpec arrayOption{"t"};
    arrayOption.options = {{"arr", "Array"}};
    expectNothingWritten(Program(arrayOption),
                         "Quorin::CLI::ToolContract::JsonPrinter - unknown type for option: arr");

    // An interface without a tool contract fails at the config lookup, with the Interface's own
    // message.
    expectNothingWritten(Interface{"x", "", ""},
                         "CLI::Interface - requesting tool contract config for an interface that "
                         "has not enabled this feature.");
}

TEST(JsonPrinter, OptionTypeIds)
{
    // Booleans map to "boolean" with or without choices. Integers, signed or unsigned, map to
    // "integer", or to "choice_integer" when they have choices, and floats and strings follow the
    // same pattern. A default of any other JSON type, such as an object, throws.
    const std::vector<std::tuple<nlohmann::json, nlohmann::json, std::string>> cases = {
        {false, nullptr, "boolean"},        {true, nlohmann::json{true}, "boolean"},
        {1, nullptr, "integer"},            {1, nlohmann::json{1}, "choice_integer"},
        {1u, nullptr, "integer"},           {0.5, nullptr, "float"},
        {0.5, nlohmann::json{0.5}, "choice_float"}, {"x", nullptr, "string"},
        {"x", nlohmann::json{"x"}, "choice_string"}};
    for (const auto& [def, choices, type] : cases)
        EXPECT_EQ(type, JsonPrinter::OptionTypeId(Option{"o", {"o"}, "", def, choices, 0}));
    ExpectError(
        [] { JsonPrinter::OptionTypeId(Option{"o", {"o"}, "", nlohmann::json::object(), nullptr, 0}); },
        "Quorin::CLI::ToolContract::JsonPrinter - unknown type for option: o");
    // The version string and its numeric triple must agree, and the same version appears in the
    // printed _comment.
    EXPECT_EQ("0.4.1", ToolkitVersion());
    EXPECT_EQ(std::make_tuple(0, 4, 1), ToolkitVersionTriple());
}
