#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <quorin/cli/Results.h>

#include "BarcodePair.h"

namespace Quorin {
namespace BAM {
class DataSetDocument;
}

namespace Tarsel {

// Barcode pairs ordered by (forward, reverse) number; names take no part.
using BarcodePairSet = std::set<BarcodePair>;

// The resolved paths of the barcode FASTA files the dataset names through
// its nested resources (directly, or inside a barcode-set dataset), sorted
// and without repeats.
std::vector<std::string> BarcodeFastaPaths(const BAM::DataSetDocument& dataset);

// Barcode number (record position from 0) to the record's trimmed header
// text; always present, empty for a file without records. Throws the FASTA
// reader's errors, and std::runtime_error for a file with more records than
// barcode numbers exist.
std::optional<BarcodeNames> ReadBarcodeNames(const std::string& path);

// The pieces of `text` between matches of the regular expression `pattern`
// (ECMAScript): empty pieces between matches are kept, an empty rest after
// the last match is not.
std::vector<std::string> SplitByPattern(const std::string& text, const std::string& pattern);

// A copy of `first` when `second` is empty; otherwise the pairs of `first`
// whose numbers `second` holds too.
BarcodePairSet IntersectBarcodePairs(const BarcodePairSet& first, const BarcodePairSet& second);

// The pairs option do_bc asks for, by number ("0--0") or by name
// ("lbc1--lbc1"); empty when the option is empty.
BarcodePairSet ParseBarcodePairs(const CLI::Results& results,
                                 const std::optional<BarcodeNames>& names);

// The barcode pairs present in the input (from the read indexes with
// fastIndexing, else from every record), without pairs with a negative
// number, limited to the dataset's barcode filter values, and named from
// `names` when given. Records are read with readThreads decompressing ahead.
BarcodePairSet ReadInputBarcodePairs(const BAM::DataSetDocument& dataset, bool fastIndexing,
                                     const std::optional<BarcodeNames>& names,
                                     size_t readThreads = 1);

// The pairs a run analyses: empty optional for unbarcoded data (or with
// ignore_bc), else the input pairs that do_bc selects (all of them when it
// is empty), possibly none.
std::optional<BarcodePairSet> GetBarcodePairs(const CLI::Results& results,
                                              const BAM::DataSetDocument& dataset,
                                              bool fastIndexing,
                                              const std::optional<BarcodeNames>& names);

}  // namespace Tarsel
}  // namespace Quorin
