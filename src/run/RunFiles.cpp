/*
 * Collects, as plain string lists, the paths a run reads and the paths it writes, taken from the
 * parsed command-line results. RunInputFiles starts from the positional arguments and
 * cluster_guide. It then adds each resource of the input dataset with a ".qri" companion, the
 * resources of any ".xml" guide, and the barcode, whitelist and model files. RunOutputFiles lists
 * fixed output options, and its overload adds subread report paths. An absent or non-string option
 * becomes an empty string in the list.
 */
#include "RunFiles.h"

#include <exception>

#include <quorin/consensus/ModelRegistry.h>

#include "reports/ResultWriters.h"

namespace Quorin {
namespace Tarsel {
namespace {

// Gives an empty string for an option that is absent or not a string, so callers can push the
// result without checking it.
std::string Text(const CLI::Results& results, const char* id)
{
    const auto& value = results[id];
    return value.is_string() ? value.get<std::string>() : std::string{};
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The comparison is strict and case-sensitive: "a.xml" matches ".xml", but ".xml" alone and
    // "a.XML" do not.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void AddResources(const BAM::DataSetDocument& document, std::vector<std::string>& files)
{
    for (const std::string& resource : document.AllResolvedResourceIds()) {
        files.push_back(resource);
        // Each resource's ".qri" path is listed whether or not that file exists.
        files.push_back(resource + ".qri");
    }
}

}  // namespace

std::vector<std::string> RunInputFiles(const CLI::Results& results,
                                       const BAM::DataSetDocument& input)
{
    std::vector<std::string> files = results.PositionalArguments();
    std::vector<std::string> guides{Text(results, "cluster_guide")};
    // Every positional argument except the last is treated as a possible guide; with {a.xml,
    // b.xml, in.bam} the guides are {cluster_guide, a.xml, b.xml}.
    if (files.size() > 1) guides.insert(guides.end(), files.begin(), files.end() - 1);
    files.push_back(guides.front());
    AddResources(input, files);
    // A guide dataset has been read already when this runs; one that cannot
    // be opened a second time lists nothing more.
    for (const std::string& guide : guides) {
        // Only names ending in ".xml" are reopened as datasets; other guides add just their own
        // path.
        if (!EndsWith(guide, ".xml")) continue;
        try {
            AddResources(BAM::DataSetDocument{guide}, files);
        } catch (const std::exception&) {
        }
    }
    // The model_path value itself is listed, as well as any files found under it.
    for (const char* id : {"barcodes", "whitelist", "model_path"})
        files.push_back(Text(results, id));
    // The files a model directory scan would read (nothing for a single file).
    if (const auto models = Consensus::ModelRegistry::ModelDirectoryFiles(Text(results, "model_path")))
        files.insert(files.end(), models->begin(), models->end());
    return files;
}

std::vector<std::string> RunOutputFiles(const CLI::Results& results)
{
    std::vector<std::string> files;
    for (const char* id : {"log_file", "result_file", "junk_file", "report_file",
                           "input_report_file", "locus_report_file", "whitelist_report_file"})
        files.push_back(Text(results, id));
    return files;
}

std::vector<std::string> RunOutputFiles(const CLI::Results& results,
                                        const std::optional<BarcodePairSet>& pairs)
{
    std::vector<std::string> files = RunOutputFiles(results);
    const std::string prefix = Text(results, "subreads_report_prefix");
    // Without a prefix no subread report is written, so only the fixed outputs are returned.
    if (prefix.empty()) return files;
    if (!pairs) {
        files.push_back(SubreadsReportPath(prefix, std::nullopt));
        return files;
    }
    // One report path per barcode pair, named after the pair.
    for (const BarcodePair& pair : *pairs)
        files.push_back(SubreadsReportPath(prefix, pair.Name));
    return files;
}

}  // namespace Tarsel
}  // namespace Quorin
