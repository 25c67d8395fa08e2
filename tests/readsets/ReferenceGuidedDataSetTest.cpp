/*
 * Tests for ReferenceGuidedDataSet, which keeps one read subset per guide group of a ReferenceSet
 * and routes each offered read to the subset of the group its sequence matches. The fixture writes
 * three random 900-base guides, each in its own group, to a FASTA file. Offer submits a read with
 * constant kinetic codes, accuracy, flags, SNR and chemistry, so a stored row can be checked field
 * by field. The tests cover subset naming and capacity, dropping of unmatched reads, routing of
 * reverse-strand reads, and a separate reservoir per group.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <quorin/data/Sequence.h>

#include "readsets/RandomNumberGenerator.h"
#include "support/ReadSetTestSupport.h"
#include "readsets/ReferenceGuidedDataSet.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
using ReadSetTest::PlainResults;
using ReadSetTest::ScratchDir;

namespace {

const auto Movie = std::make_shared<const std::string>("m9");

struct Fixture
{
    Fixture()
    {
        // The fixed seed makes the guides reproducible, and random bases keep the three guides
        // unrelated, so a read matches only the guide it was cut from.
        std::mt19937 gen{99};
        std::string fasta;
        for (int g = 1; g <= 3; ++g) {
            std::string bases;
            for (int i = 0; i < 900; ++i)
                bases += "ACGT"[gen() % 4];
            guides.push_back(bases);
            // Each header ">rN gN" ends in gN, so each guide forms its own group named g1, g2 or
            // g3.
            fasta += ">r" + std::to_string(g) + " g" + std::to_string(g) + "\n" + bases + "\n";
        }
        reference = std::make_shared<ReferenceSet>(PlainResults(), dir.Write("g.fa", fasta));
    }
    ScratchDir dir;
    std::vector<std::string> guides;
    std::shared_ptr<ReferenceSet> reference;
};

void Offer(AbstractDataSet& set, const std::string& sequence, const uint64_t hole,
           RandomNumberGenerator& rng, const size_t numPassed)
{
    // IPD codes of 3 and pulse widths of 4 for every base make the stored arrays easy to recognise
    // later.
    const std::vector<uint8_t> ipd(sequence.size(), 3);
    const std::vector<uint8_t> pw(sequence.size(), 4);
    set.AddRead(Data::ReadId{Movie, hole, {0, sequence.size()}}, sequence, ipd, pw, 0.95f, 0x0C,
                Data::SNR{5, 6, 7, 8}, "chem", rng, numPassed);
}

}  // namespace

TEST(ReferenceGuidedDataSet, OneSubsetPerGuideGroup)
{
    const Fixture f;
    // The capacity of 5 given here shows up as MaxReads of every subset. No barcode pair is given.
    const ReferenceGuidedDataSet set{PlainResults(), 5, f.reference, std::nullopt};
    ASSERT_EQ(set.NumSubsets(), 3u);
    for (size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(set.Subset(g).Name(), "g" + std::to_string(g + 1));
        EXPECT_EQ(set.Subset(g).MaxReads(), 5u);
    }
    EXPECT_EQ(set.Name(), "All");

    ScratchDir dir;
    // An empty FASTA gives a reference with no groups. A read offered to a set built on it is
    // dropped without error, leaving zero subsets and size zero.
    auto none = std::make_shared<ReferenceSet>(PlainResults(), dir.Write("none.fa", ""));
    ReferenceGuidedDataSet empty{PlainResults(), 5, none, std::nullopt};
    RandomNumberGenerator rng{42};
    Offer(empty, f.guides[0], 1, rng, 1);
    EXPECT_EQ(empty.NumSubsets(), 0u);
    EXPECT_EQ(empty.Size(), 0u);
}

TEST(ReferenceGuidedDataSet, ReadsGoToTheirGroupOnly)
{
    const Fixture f;
    // This set is given a barcode pair.
    ReferenceGuidedDataSet set{PlainResults(), 5, f.reference, BarcodePair{0, 0}};
    RandomNumberGenerator rng{42};

    // Unmatched: nothing anywhere changes.
    std::mt19937 gen{5};
    std::string unrelated;
    for (int i = 0; i < 800; ++i)
        unrelated += "ACGT"[gen() % 4];
    Offer(set, unrelated, 1, rng, 1);
    EXPECT_EQ(set.Size(), 0u);
    for (size_t g = 0; g < 3; ++g)
        EXPECT_TRUE(set.Subset(g).PassedReadIds().empty());

    // The reverse strand of guide 2 lands in sub-set 1 with its values.
    const std::string read = Data::ReverseComplement(f.guides[1].substr(50, 800));
    // Bases 50 to 849 of guide 2 are reverse-complemented. The read still lands in subset 1, and
    // the stored sequence is exactly the read as offered.
    Offer(set, read, 2, rng, 2);
    ASSERT_EQ(set.Size(), 1u);
    ASSERT_EQ(set.Subset(1).Size(), 1u);
    const ConstReadView row = std::as_const(set).GetRead(0);
    EXPECT_EQ(row.Sequence, read);
    // The id prints as movie/hole/start_end, here m9/2/0_800.
    EXPECT_EQ(row.Id.ToString(), "m9/2/0_800");
    EXPECT_EQ(row.IpdCodes, std::vector<uint8_t>(800, 3));
    EXPECT_EQ(row.PulseWidthCodes, std::vector<uint8_t>(800, 4));
    EXPECT_FLOAT_EQ(row.Accuracy, 0.95f);
    EXPECT_EQ(row.ContextFlags, 0x0C);
    EXPECT_EQ(row.Snr, (Data::SNR{5, 6, 7, 8}));
    EXPECT_EQ(row.Chemistry, "chem");
    // Only subset 1 records the read among its passed ids. The unmatched read earlier reached none
    // of them.
    EXPECT_TRUE(set.IsFullLength(0));  // barcoded sub-sets test the barcode flanks
    EXPECT_TRUE(set.Subset(0).PassedReadIds().empty());
    EXPECT_EQ(set.Subset(1).PassedReadIds().size(), 1u);
    EXPECT_TRUE(set.Subset(2).PassedReadIds().empty());
}

TEST(ReferenceGuidedDataSet, EachGroupHasItsOwnReservoir)
{
    const Fixture f;
    ReferenceGuidedDataSet set{PlainResults(), 4, f.reference, std::nullopt};
    RandomNumberGenerator rng{42};
    size_t passed = 0;
    // Offers 20 reads each to groups 0 and 2, each cut 5 bases further along its guide, with hole
    // numbers 0 to 19 and 200 to 219. The variable passed counts every read offered.
    for (uint64_t k = 0; k < 20; ++k) {
        for (const size_t g : {0, 2}) {
            const std::string read = f.guides[g].substr(k * 5, 700);
            Offer(set, read, 100 * g + k, rng, ++passed);
        }
    }
    // Each reservoir keeps at most 4 of its 20 reads while PassedReadIds records all 20. Subset 1
    // receives nothing, and the set size is the sum of 4 and 4.
    EXPECT_EQ(set.Subset(0).Size(), 4u);
    EXPECT_EQ(set.Subset(1).Size(), 0u);
    EXPECT_EQ(set.Subset(2).Size(), 4u);
    EXPECT_EQ(set.Size(), 8u);
    EXPECT_EQ(set.Subset(0).PassedReadIds().size(), 20u);
    EXPECT_EQ(set.Subset(2).PassedReadIds().size(), 20u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LT(set.Subset(0).ReadId(i).HoleNumber, 100u);
}
