/*
 * Works out which forward/reverse barcode pairs a run handles. It reads the pairs present in the
 * input (from read indexes or from every record) and drops pairs with a negative number. It then
 * narrows them to the dataset's barcode filter values and to the pairs the do_bc option asks for,
 * and names them from a barcode FASTA whose record positions are the barcode numbers. Pairs
 * compare by numbers alone, so an intersection keeps the names of its first argument.
 */
#include "Barcodes.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/file/EntireFileQuery.h>
#include <quorin/bam/file/FastaReader.h>
#include <quorin/bam/index/QriIndexData.h>
#include <quorin/bam/index/QriSectionBits.h>
#include <quorin/consensus/Timer.h>
#include <quorin/logging/Logging.h>

#include "run/Options.h"

namespace Quorin {
namespace Tarsel {

namespace {

const std::string BarcodeFastaMetaType = "Quorin.BarcodeFile.BarcodeFastaFile";
const std::string BarcodeSetMetaType = "Quorin.DataSet.BarcodeSet";

// Barcode numbers are 16-bit everywhere; a wider value would silently name
// another barcode, so it is refused instead.
int16_t ToBarcodeNumber(const long value, const std::string& text)
{
    // 40000 or -40000 throws here, so the cast below only ever sees values in [-32768, 32767].
    if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
        throw std::runtime_error("barcode number out of range (" + text + ")");
    return static_cast<int16_t>(value);
}

bool IsDecimalNumber(const std::string& text)
{
    // No sign or space is accepted, so "+3", "-3" and " 3" are not numbers here, and
    // ParseBarcodePairs looks them up as names.
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // For example, "  lbc1 \n" becomes "lbc1", and text made only of spaces becomes empty.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

int16_t FilterValueNumber(const std::string& text)
{
    // std::stol skips leading spaces and stops at the first non-digit, so " 5" and "5x" both give
    // 5. Text with no leading number throws std::invalid_argument.
    return ToBarcodeNumber(std::stol(text), text);
}

// The pairs of the dataset's barcode filter properties ("bc" or "barcode"):
// a single number n stands for (n, n), two numbers for (first, second), with
// optional surrounding brackets.
BarcodePairSet DataSetFilterPairs(const BAM::DataSetDocument& dataset)
{
    static const std::string openers = "[({";
    static const std::string closers = "])}";

    BarcodePairSet pairs;
    for (const auto filter : dataset.Root().Filters()) {
        for (const auto property : filter.Properties()) {
            const std::string& name = property.Attribute("Name");
            if (name != "bc" && name != "barcode") continue;
            std::string value = property.Attribute("Value");
            if (value.empty())
                throw std::runtime_error("empty value for barcode filter property");
            // The opener and closer are checked separately, so "[3,5]" and "[3,5)" both lose their
            // ends. A one-character value keeps its character.
            if (value.size() >= 2 && openers.find(value.front()) != std::string::npos &&
                closers.find(value.back()) != std::string::npos)
                value = value.substr(1, value.size() - 2);
            if (value.find(',') == std::string::npos) {
                const int16_t n = FilterValueNumber(value);
                pairs.insert(BarcodePair{n, n});
                continue;
            }
            // "3, 5" splits into "3" and " 5", which parse as (3, 5). "3,5,7" gives three pieces
            // and "3," gives one (its empty rest is dropped), and both throw.
            const std::vector<std::string> pieces = SplitByPattern(value, ",");
            if (pieces.size() != 2) throw std::runtime_error("only 2 barcode values expected");
            pairs.insert(BarcodePair{FilterValueNumber(pieces[0]), FilterValueNumber(pieces[1])});
        }
    }
    return pairs;
}

std::string JoinedLabels(const BarcodePairSet& pairs, std::string BarcodePair::*field)
{
    std::string joined;
    for (const BarcodePair& pair : pairs) {
        if (!joined.empty()) joined += ", ";
        joined += pair.*field;
    }
    return joined;
}

}  // namespace

std::vector<std::string> BarcodeFastaPaths(const BAM::DataSetDocument& dataset)
{
    std::set<std::string> paths;
    // Only resources nested one level inside a top-level external resource are inspected. A
    // barcode-set entry is opened as its own dataset and its FASTA paths resolve against that
    // dataset, while direct FASTA entries resolve against this one.
    for (const auto resource : dataset.Root().ExternalResources()) {
        for (const auto nested : resource.ExternalResources()) {
            const std::string& metaType = nested.Attribute("MetaType");
            const std::string& resourceId = nested.Attribute("ResourceId");
            if (metaType == BarcodeSetMetaType) {
                const BAM::DataSetDocument barcodeSet{dataset.ResolvePath(resourceId)};
                for (const auto file : barcodeSet.Root().ExternalResources()) {
                    if (file.Attribute("MetaType") == BarcodeFastaMetaType)
                        paths.insert(barcodeSet.ResolvePath(file.Attribute("ResourceId")));
                }
            } else if (metaType == BarcodeFastaMetaType) {
                paths.insert(dataset.ResolvePath(resourceId));
            }
        }
    }
    return {paths.begin(), paths.end()};
}

std::optional<BarcodeNames> ReadBarcodeNames(const std::string& path)
{
    BarcodeNames names;
    BAM::FastaReader reader{path};
    BAM::FastaSequence record;
    long number = 0;
    // number counts records from 0 and becomes the barcode number. Records 0 to 32767 pass the
    // check, and the 32769th record throws.
    while (reader.FetchNext(record)) {
        if (number > std::numeric_limits<int16_t>::max())
            throw std::runtime_error("too many barcodes in " + path + ": more than " +
                                     std::to_string(std::numeric_limits<int16_t>::max() + 1) +
                                     " records");
        names[static_cast<int16_t>(number)] = Trimmed(record.Name());
        ++number;
    }
    return names;
}

std::vector<std::string> SplitByPattern(const std::string& text, const std::string& pattern)
{
    const std::regex expression{pattern};
    std::vector<std::string> pieces;
    size_t rest = 0;
    // Each piece is the text from the end of the previous match to the start of this one. So
    // "a,,b" gives "a", "", "b", and a leading match gives an empty first piece.
    for (auto match = std::sregex_iterator{text.begin(), text.end(), expression};
         match != std::sregex_iterator{}; ++match) {
        const size_t position = static_cast<size_t>(match->position(0));
        pieces.push_back(text.substr(rest, position - rest));
        rest = position + static_cast<size_t>(match->length(0));
    }
    // An empty rest is dropped: "a," gives just "a", and an empty text gives no pieces.
    if (rest < text.size()) pieces.push_back(text.substr(rest));
    return pieces;
}

BarcodePairSet IntersectBarcodePairs(const BarcodePairSet& first, const BarcodePairSet& second)
{
    // An empty second set means no restriction, so an empty request or filter keeps every pair of
    // first.
    if (second.empty()) return first;
    BarcodePairSet result;
    for (const BarcodePair& pair : first)
        if (second.count(pair) != 0) result.insert(pair);
    return result;
}

BarcodePairSet ParseBarcodePairs(const CLI::Results& results,
                                 const std::optional<BarcodeNames>& names)
{
    const std::string requested = results["do_bc"].get<std::string>();
    BarcodePairSet pairs;
    if (requested.empty()) return pairs;

    // A name given to several barcodes selects the highest number.
    std::map<std::string, int16_t> numbersByName;
    if (names) {
        for (const auto& [number, name] : *names)
            numbersByName[name] = number;
    }

    for (const std::string& piece : SplitByPattern(requested, ",")) {
        const std::vector<std::string> parts = SplitByPattern(piece, "--");
        // "0--0" splits into two parts. "0--" gives one (its empty rest is dropped), "a--b--c"
        // gives three, and an empty piece from ",," gives none; each of these throws.
        if (parts.size() != 2) throw std::runtime_error("Invalid Barcode!");

        // A piece is read by number only when both parts are plain digits. So "0--lbc1" looks up
        // both "0" and "lbc1" as names.
        if (IsDecimalNumber(parts[0]) && IsDecimalNumber(parts[1])) {
            pairs.insert(BarcodePair{ToBarcodeNumber(std::stoi(parts[0]), parts[0]),
                                     ToBarcodeNumber(std::stoi(parts[1]), parts[1])});
            continue;
        }
        if (!names)
            throw std::runtime_error("Non-numeric --doBc found, but no barcode reference available");
        int16_t numbers[2];
        for (size_t k = 0; k < 2; ++k) {
            const auto found = numbersByName.find(parts[k]);
            if (found == numbersByName.end())
                throw std::runtime_error("Non-numeric barcode id (" + parts[k] +
                                         ") not found in barcode reference");
            numbers[k] = found->second;
        }
        // The pair built here has decimal names. GetBarcodePairs gets the real names by
        // intersecting the named input with this set.
        pairs.insert(BarcodePair{numbers[0], numbers[1]});
    }
    return pairs;
}

BarcodePairSet ReadInputBarcodePairs(const BAM::DataSetDocument& dataset, const bool fastIndexing,
                                     const std::optional<BarcodeNames>& names,
                                     const size_t readThreads)
{
    const BarcodePairSet filterPairs = DataSetFilterPairs(dataset);

    BarcodePairSet inputPairs;
    if (fastIndexing) {
        for (const BAM::BamInput& bam : dataset.ResolvedBamFiles()) {
            const BAM::QriIndexData index{bam.QriFilename()};
            // An index file without a barcode section adds no pairs. With one, rows pair the
            // forward and reverse columns by position, up to the length of the shorter column.
            if ((index.sections & BAM::QriSectionBits::BARCODE) == 0) continue;
            const BAM::BarcodeData& columns = index.barcodeData;
            const size_t rows = std::min(columns.bc_forward.size(), columns.bc_reverse.size());
            for (size_t row = 0; row < rows; ++row)
                inputPairs.insert(BarcodePair{columns.bc_forward[row], columns.bc_reverse[row]});
        }
    } else {
        BAM::EntireFileQuery query{dataset, readThreads};
        for (const BAM::BamRecord& record : query) {
            if (record.HasBarcodes()) inputPairs.insert(BarcodePair{record.Barcodes()});
        }
    }

    // Negative numbers are removed here for both paths, before any name lookup, so they never
    // reach BarcodeNameOf.
    for (auto it = inputPairs.begin(); it != inputPairs.end();) {
        if (it->Forward < 0 || it->Reverse < 0)
            it = inputPairs.erase(it);
        else
            ++it;
    }

    if (!filterPairs.empty()) inputPairs = IntersectBarcodePairs(inputPairs, filterPairs);

    if (!names) return inputPairs;
    BarcodePairSet named;
    for (const BarcodePair& pair : inputPairs)
        named.insert(BarcodePair{pair.Forward, pair.Reverse, *names});
    return named;
}

std::optional<BarcodePairSet> GetBarcodePairs(const CLI::Results& results,
                                              const BAM::DataSetDocument& dataset,
                                              const bool fastIndexing,
                                              const std::optional<BarcodeNames>& names)
{
    const Consensus::Timer timer;
    if (results["ignore_bc"].get<bool>()) {
        QR_LOG_INFO << "skipping barcode preprocessing -- ignoring barcodes";
        return std::nullopt;
    }

    const BarcodePairSet input = ReadInputBarcodePairs(dataset, fastIndexing, names,
                                                       static_cast<size_t>(NumThreads(results)));
    const BarcodePairSet requested = ParseBarcodePairs(results, names);
    // Intersecting the named input with the unnamed request keeps the input's names. An empty
    // request keeps all input pairs.
    const BarcodePairSet pairs = IntersectBarcodePairs(input, requested);

    QR_LOG_INFO << "preprocessing of data files found " << pairs.size()
                << " post-filter barcodes and took " << timer.ElapsedSeconds() << "s";

    // Input without any barcode pair counts as unbarcoded data and gives an empty optional, after
    // the log line above.
    if (input.empty()) return std::nullopt;

    if (pairs.empty()) {
        QR_LOG_WARN << "No overlapping barcodes between dataset and options";
        QR_LOG_WARN << "Valid barcode indices are: " << JoinedLabels(input, &BarcodePair::Label);
        // Names differ from labels only when a reference named the pairs, e.g. Label "0--0" and
        // Name "lbc1--lbc1". With decimal names, a second list would repeat the first.
        if (input.begin()->Name != input.begin()->Label)
            QR_LOG_WARN << "Valid barcode names are: " << JoinedLabels(input, &BarcodePair::Name);
    }
    return pairs;
}

}  // namespace Tarsel
}  // namespace Quorin
