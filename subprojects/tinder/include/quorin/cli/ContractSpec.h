#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Quorin {
namespace CLI {
namespace ToolContract {

/// Kind of task, printed as "qrweave.task_types.standard" and so on.
enum class TaskKind : std::int32_t
{
    STANDARD = 0,
    SCATTERED = 1,
    GATHERED = 2
};

/// A resource the task asks for, printed as "$tmpdir", "$tmpfile", "$logfile"
/// or "$outputdir".
enum class ResourceKind : std::int32_t
{
    TMP_DIR = 0,
    TMP_FILE = 1,
    LOG_FILE = 2,
    OUTPUT_DIR = 3
};

struct InputSpec
{
    std::string id;
    std::string title;
    std::string description;
    std::string fileTypeId;
};

struct OutputSpec
{
    std::string id;
    std::string title;
    std::string description;
    std::string fileTypeId;
    std::string defaultName;
};

/// The task a program offers to a workflow engine.
struct TaskSpec
{
    explicit TaskSpec(std::string taskId) : taskId{std::move(taskId)} {}

    std::string taskId;
    std::uint16_t nproc = 1;  // 0: as many as the engine allows
    bool isDistributed = true;
    TaskKind taskType = TaskKind::STANDARD;
    std::map<std::string, std::string> options;  // option id -> display name
    std::vector<InputSpec> inputTypes;
    std::vector<OutputSpec> outputTypes;
    std::vector<ResourceKind> resourceTypes;
    std::map<std::uint64_t, std::string> inputFileOptions;   // input index -> option id
    std::map<std::uint64_t, std::string> outputFileOptions;  // output index -> option id
};

/// How the engine runs the program; empty texts print as the defaults
/// ("<name> --resolved-tool-contract", "json").
struct DriverSpec
{
    std::string exe;
    std::string serialization;
    std::unordered_map<std::string, std::string> env;
};

struct ContractSpec
{
    ContractSpec(TaskSpec task, DriverSpec driver = DriverSpec{})
        : task{std::move(task)}, driver{std::move(driver)}
    {}

    TaskSpec task;
    DriverSpec driver;
};

}  // namespace ToolContract
}  // namespace CLI
}  // namespace Quorin
