/*
 * Checks that the input's read groups carry the Ipd and PulseWidth base features, and expands
 * paths that name files of file names into BAM paths. FlattenFofns passes each path in turn to
 * FlattenFofn, which gives Flatten a fresh set of open list files. Flatten recurses through nested
 * lists and appends every .bam path in the order met, duplicates included.
 */
#include "BaseFeatureCheck.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <locale>
#include <set>
#include <stdexcept>

#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/header/ReadGroupDescription.h>
#include <quorin/bam/header/ReadGroupRecord.h>

namespace Quorin {
namespace Tarsel {

bool BaseFeatureCheck(const BAM::DataSetDocument& input)
{
    for (const auto& bam : input.ResolvedBamFiles()) {
        for (const auto& readGroup : bam.Header().ReadGroups()) {
            const std::string chemistry = readGroup.SequencingChemistry();
            // Read groups of these two chemistries pass whatever features they declare.
            if (chemistry == "K1-R1" || chemistry == "M/K2-R2/beta") continue;
            if (!readGroup.HasBaseFeature(BAM::BaseFeature::Ipd) ||
                !readGroup.HasBaseFeature(BAM::BaseFeature::PulseWidth))
                return false;
        }
    }
    return true;
}

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& suffix)
{
    if (text.size() < suffix.size()) return false;
    const std::locale locale;
    // Compares from the last character backwards, ignoring case under the global locale, so
    // "runs.FOFN" ends with ".fofn".
    return std::equal(suffix.rbegin(), suffix.rend(), text.rbegin(), [&](char a, char b) {
        return std::toupper(a, locale) == std::toupper(b, locale);
    });
}

std::string Trim(const std::string& text)
{
    const std::locale locale;
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(text[begin], locale))
        ++begin;
    while (end > begin && std::isspace(text[end - 1], locale))
        --end;
    // A line of only spaces trims to an empty path, which ends in neither suffix and so throws.
    return text.substr(begin, end - begin);
}

// `open` holds the files of file names being read, so a file that names
// itself, directly or not, ends with an error instead of endless recursion.
void Flatten(std::vector<std::string>& bamPaths, const std::string& path,
             std::set<std::string>& open)
{
    if (EndsWithNoCase(path, ".fofn")) {
        if (!open.insert(path).second)
            throw std::invalid_argument("circular file of file names: " + path);
        // A list file that cannot be opened yields no lines and adds no paths.
        std::ifstream in{path};
        for (std::string line; std::getline(in, line);)
            Flatten(bamPaths, Trim(line), open);
        // Removing the path on return lets two sibling lists name the same file without it being
        // taken for a cycle; paths are compared as written, so "a.fofn" and "./a.fofn" count as
        // different files.
        open.erase(path);
    } else if (EndsWithNoCase(path, ".bam")) {
        bamPaths.push_back(path);
    } else {
        throw std::invalid_argument("not a .fofn or .bam file!");
    }
}

}  // namespace

void FlattenFofn(std::vector<std::string>& bamPaths, const std::string& path)
{
    std::set<std::string> open;
    Flatten(bamPaths, path, open);
}

std::vector<std::string> FlattenFofns(const std::vector<std::string>& paths)
{
    std::vector<std::string> bamPaths;
    for (const auto& path : paths)
        FlattenFofn(bamPaths, path);
    return bamPaths;
}

}  // namespace Tarsel
}  // namespace Quorin
