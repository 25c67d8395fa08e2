/*
 * Merges another header's read groups, programs and comments into this one. It first requires
 * matching sort orders, supported Quorin BAM versions on both sides and, for coordinate sorting,
 * equal sequence lists. Every failed check is named in one thrown message, and on failure this
 * header is left unchanged.
 */
#include <stdexcept>

#include "BamHeaderPrivate.h"
#include "quorin/bam/header/BamHeader.h"

namespace Quorin {
namespace BAM {

BamHeader& BamHeader::Merge(const BamHeader& other)
{
    const auto& mine = *d_;
    const auto& theirs = *other.d_;

    const bool sortOrdersMatch = mine.sortOrder == theirs.sortOrder;

    // Each version must be supported; they need not be equal. The other text
    // is not parsed when this one already fails.
    bool versionsCompatible = !(VersionNumber{mine.quorinBamVersion} < MinimumQuorinBamVersion);
    if (versionsCompatible)
        versionsCompatible = !(VersionNumber{theirs.quorinBamVersion} < MinimumQuorinBamVersion);

    // Only coordinate-sorted headers need equal @SQ lists, compared record by record in order.
    // Headers with any other sort order merge whatever their references.
    const bool sequencesMatch = mine.sortOrder != "coordinate" || mine.sequences == theirs.sequences;

    if (!sortOrdersMatch || !versionsCompatible || !sequencesMatch) {
        std::string message = "could not merge BAM headers:\n";
        if (!sortOrdersMatch)
            message += "  mismatched sort orders (@HD:SO) : (" + mine.sortOrder + ", " +
                       theirs.sortOrder + ")\n";
        if (!versionsCompatible)
            message += "  incompatible Quorin BAM versions (@HD:qr) : (" + mine.quorinBamVersion +
                       ", " + theirs.quorinBamVersion + ")\n";
        if (!sequencesMatch) message += "  mismatched sequence lists (@SQ entries)\n";
        throw std::runtime_error{message};
    }

    // Copy first: `other` may share this header's data.
    const auto readGroups = theirs.readGroups;
    const auto programs = theirs.programs;
    const auto comments = theirs.comments;

    auto& target = *d_;
    // emplace skips ids already present, so on a clash this header's read group or program wins.
    // Comments are appended after the existing ones.
    for (const auto& entry : readGroups)
        target.readGroups.emplace(entry.first, entry.second);
    for (const auto& entry : programs)
        target.programs.emplace(entry.first, entry.second);
    target.comments.insert(target.comments.end(), comments.begin(), comments.end());
    return *this;
}

}  // namespace BAM
}  // namespace Quorin
