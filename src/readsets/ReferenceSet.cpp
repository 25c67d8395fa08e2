/*
 * Loads the guide sequences from a FASTA file or a reference dataset. Each record's group is named
 * by the last word of its header, and a q-gram index of 10-base seeds is built over all records. A
 * query seeds the read on both strands and lets a sparse aligner keep the single best chain, which
 * is accepted only when it has enough seeds and spans enough guide bases. FindGroup then maps the
 * chosen record to its group. Groups are numbered in order of their first record, and
 * GroupSequence maps a group back to that first record's bases.
 */
#include "ReferenceSet.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>

#include <quorin/align/QGramIndex.h>
#include <quorin/align/Seed.h>
#include <quorin/align/SparseAligner.h>
#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/file/FastaReader.h>
#include <quorin/bam/file/FastaSequenceQuery.h>
#include <quorin/bam/file/Split.h>
#include <quorin/data/Sequence.h>
#include <quorin/logging/Logging.h>

namespace Quorin {
namespace Tarsel {

namespace {

constexpr uint64_t GuideQ = 10;
// Caps the aligner's seed minimum, for example min_guide_score 60 gives MinSeeds 40. The full
// score of 60 is still checked on the resulting chain in FindSequence.
constexpr size_t MaxMinSeeds = 40;

// The last non-empty piece of the path cut at '.', the whole path when it
// has no dot; empty for a path of dots only, which no type matches.
std::string ExtensionOf(const std::string& path)
{
    std::string extension;
    // For example, "ref.fasta" gives "fasta", "a..b." gives "b", and "ref" gives "ref", which no
    // type matches.
    for (const std::string& piece : BAM::Split(path, '.'))
        if (!piece.empty()) extension = piece;
    return extension;
}

std::vector<BAM::FastaSequence> ReadGuideDataSet(const std::string& path)
{
    const BAM::DataSetDocument document{path};
    const BAM::DataSetType type = BAM::DataSetDocument::TypeFromName(document.Root().LocalName());
    if (type != BAM::DataSetType::REFERENCE)
        throw std::runtime_error("Invalid reference - dataset type not recognized (" + path + ")");

    std::vector<BAM::FastaSequence> records;
    BAM::FastaSequenceQuery query{document};
    BAM::FastaSequence record;
    while (query.FetchNext(record))
        records.push_back(record);
    if (records.empty())
        throw std::runtime_error("Invalid reference - no valid fasta sequences in reference (" +
                                 path + ")");
    return records;
}

std::vector<BAM::FastaSequence> ReadGuideFile(const std::string& path)
{
    struct stat info;
    // The first stat failure means the path is absent; the second check rejects a directory or
    // another non-regular file.
    if (stat(path.c_str(), &info) != 0)
        throw std::runtime_error("Invalid reference - file does not exist (" + path + ")");
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("Invalid reference - reference must be a valid file (" + path +
                                 ")");

    const std::string extension = ExtensionOf(path);
    // The comparison is case-sensitive, so "ref.FA" is rejected.
    if (extension == "fa" || extension == "fsa" || extension == "fasta")
        return BAM::FastaReader::ReadAllRecords(path);
    if (extension == "xml") return ReadGuideDataSet(path);
    throw std::runtime_error("Invalid reference - reference file type not recognized (" + path +
                             ")");
}

// The reverse complement for seeding. Bytes the complement table refuses
// become N first: every non-ACGT byte codes like A in a q-gram, so the seeds
// come out as they would for any complement of such a byte, and a read text
// can never make a query throw.
std::string ReverseComplementForSeeds(const std::string& read)
{
    // The per-byte pass runs only when the whole-read complement throws.
    try {
        return Data::ReverseComplement(read);
    } catch (const std::invalid_argument&) {
        std::string cleaned = read;
        for (char& base : cleaned) {
            try {
                Data::Complement(base);
            } catch (const std::invalid_argument&) {
                base = 'N';
            }
        }
        return Data::ReverseComplement(cleaned);
    }
}

Consensus::SeedsBySequence SeedsOf(const Consensus::QGramIndex& index, const std::string& query)
{
    Consensus::SeedsBySequence seeds;
    // A read shorter than Q gets no seeds on that strand instead of a call to Hits, so it cannot
    // match any guide.
    if (query.size() < index.Q) return seeds;
    Consensus::AddSeedsFromHits(seeds, index.Hits(query, true), index.Q);
    return seeds;
}

}  // namespace

std::vector<std::string> FastaToGroupNames(const std::vector<BAM::FastaSequence>& records)
{
    std::vector<std::string> groupNames;
    groupNames.reserve(records.size());
    for (const BAM::FastaSequence& record : records) {
        // The header is split on whitespace. For example, "g7 HLA-A" gives group "HLA-A", and "g7"
        // alone gives "g7" with a warning.
        std::istringstream words{record.Name()};
        std::vector<std::string> parts;
        std::string word;
        while (words >> word)
            parts.push_back(word);
        if (parts.empty())
            throw std::runtime_error(
                "Invalid reference record - all records must have an Id or Description!");
        if (parts.size() == 1) {
            QR_LOG_WARN << "No description to use as group identifier for reference '"
                        << parts.front() << "', falling back to record id";
        }
        groupNames.push_back(parts.back());
    }
    return groupNames;
}

ReferenceSet::ReferenceSet(const CLI::Results& results, const std::string& guidePath)
    : minScore_{results["min_guide_score"].get<uint64_t>()}
    , minSpan_{results["min_guide_span"].get<uint64_t>()}
    , minSeeds_{std::min(minScore_, MaxMinSeeds)}
    , guideRecords_{ReadGuideFile(guidePath)}
    , recordGroupNames_{FastaToGroupNames(guideRecords_)}
{
    // The index is taken before the push, so a new name gets the current size as its index. For
    // example, names A, B, A give recordGroups_ 0, 1, 0 and groupNames_ A, B.
    for (const std::string& name : recordGroupNames_) {
        const auto found = std::find(groupNames_.begin(), groupNames_.end(), name);
        recordGroups_.push_back(static_cast<size_t>(found - groupNames_.begin()));
        if (found == groupNames_.end()) groupNames_.push_back(name);
    }
    for (const BAM::FastaSequence& record : guideRecords_)
        guideSequences_.push_back(record.Bases());
    // The index is built last, over guideSequences_, which runs parallel to guideRecords_; an
    // aligner result's Index is therefore a record index.
    guideIndex_ = std::make_unique<Consensus::QGramIndex>(GuideQ, guideSequences_);
}

ReferenceSet::~ReferenceSet() = default;

int ReferenceSet::FindSequence(const std::string& read) const
{
    const Consensus::SeedsBySequence forward = SeedsOf(*guideIndex_, read);
    const Consensus::SeedsBySequence reverse =
        SeedsOf(*guideIndex_, ReverseComplementForSeeds(read));

    Consensus::SparseAligner aligner;
    aligner.MinSeeds = minSeeds_;
    aligner.MaxResults = 1;
    aligner.SkipRate = 0.0f;
    aligner.ChainFactor = 1.5f;
    aligner.Align(forward, reverse, guideSequences_, read);

    if (aligner.Results.empty()) return -1;
    const Consensus::SparseAlignResult& best = aligner.Results.front();
    if (best.Chain.empty()) return -1;
    // The chain's seed count is its score and must reach the full min_guide_score, not the capped
    // MinSeeds.
    if (best.Chain.size() < minScore_) return -1;
    // The span runs from the first seed's start to the last seed's end. For example, Begin2 120
    // and End2 620 give 500.
    const uint64_t span = best.Chain.back().End2 - best.Chain.front().Begin2;
    if (span < minSpan_) return -1;
    return static_cast<int>(best.Index);
}

int ReferenceSet::FindGroup(const std::string& read) const
{
    const int sequence = FindSequence(read);
    if (sequence < 0) return sequence;
    return static_cast<int>(recordGroups_[static_cast<size_t>(sequence)]);
}

std::string ReferenceSet::GroupSequence(const size_t group) const
{
    // A linear scan that returns the first record carrying the group, which is the record that
    // created it.
    for (size_t i = 0; i < recordGroups_.size(); ++i)
        if (recordGroups_[i] == group) return guideSequences_[i];
    throw std::out_of_range("ReferenceSet : group index out of range (" + std::to_string(group) +
                            " >= " + std::to_string(groupNames_.size()) + ")");
}

}  // namespace Tarsel
}  // namespace Quorin
