/*
 * Builds the metadata element with its two count children and merges another element's counts into
 * it. MergeMetadata adds the "TotalLength" and "NumRecords" texts of one element to another's as
 * 64-bit whole numbers, through MergeCount for each child and ParseWholeNumber for the reading. A
 * count missing on one side is taken from the other. A count that cannot be read, or whose sum
 * would overflow, is left as it is.
 */
#include "quorin/bam/dataset/DataSetMetadata.h"

#include <cstdint>
#include <limits>

namespace Quorin {
namespace BAM {

// Delegates with empty strings, so both count children exist from the start with empty text.
DataSetMetadata::DataSetMetadata() : DataSetMetadata{std::string{}, std::string{}} {}

DataSetMetadata::DataSetMetadata(const std::string& numRecords, const std::string& totalLength)
    : DataSetElement{"DataSetMetadata", XsdSchema::DATASETS}
{
    // The arguments arrive as (numRecords, totalLength), but the children are set TotalLength
    // first.
    SetChildText("TotalLength", totalLength);
    SetChildText("NumRecords", numRecords);
}

DataSetMetadata::~DataSetMetadata() = default;

namespace internal {
namespace {

// A whole decimal number: an optional sign and at least one digit, nothing
// else, within 64 bits.
bool ParseWholeNumber(const std::string& text, int64_t& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    // Accumulate towards the negative side, which holds one more value.
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        // Rejects the digit when n * 10 - digit would pass the minimum. The division rounds
        // towards zero, so the bound is exact.
        if (n < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
        n = n * 10 - digit;
    }
    if (!negative) {
        // Example: "9223372036854775808" reaches the minimum and is refused here, while
        // "-9223372036854775808" is kept. "-12" builds n as -1, then -12, and is kept as it is.
        if (n == std::numeric_limits<int64_t>::min()) return false;
        n = -n;
    }
    value = n;
    return true;
}

void MergeCount(DataSetElement& metadata, const DataSetElement& other, const std::string& label)
{
    const std::string& theirs = other.ChildText(label);
    std::string& ours = metadata.ChildText(label);
    // An empty count on their side changes nothing. An empty one on ours takes theirs unread, even
    // when it is not a number.
    if (theirs.empty()) return;
    if (ours.empty()) {
        ours = theirs;
        return;
    }
    int64_t a = 0;
    int64_t b = 0;
    // Unreadable text on either side, or a sum outside 64 bits, leaves ours unchanged. Example:
    // "10" plus "5" gives "15".
    if (!ParseWholeNumber(ours, a) || !ParseWholeNumber(theirs, b)) return;
    if ((b > 0 && a > std::numeric_limits<int64_t>::max() - b) ||
        (b < 0 && a < std::numeric_limits<int64_t>::min() - b))
        return;
    ours = std::to_string(a + b);
}

}  // namespace

void MergeMetadata(DataSetElement& metadata, const DataSetElement& other)
{
    // Merging an element into itself first copies it, so `theirs` in MergeCount never refers into
    // the element being written. Example: "7" merged with itself gives "14".
    if (&metadata == &other) {
        const DataSetElement copy{other};
        MergeMetadata(metadata, copy);
        return;
    }
    MergeCount(metadata, other, "TotalLength");
    MergeCount(metadata, other, "NumRecords");
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
