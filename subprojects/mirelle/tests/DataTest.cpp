/*
 * Tests for sequence helpers, per-channel SNR values, reads, mapped reads and read ids. The
 * sequence helpers keep letter case, pair the IUPAC ambiguity codes and throw
 * std::invalid_argument on bytes they do not know. SNR takes four or more values, and indexing
 * past its four channels throws. Read needs its sequence and its two feature vectors to have equal
 * lengths. Each test stands alone, and expected messages are matched through ErrorOf.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quorin/data/Read.h>
#include <quorin/data/ReadId.h>
#include <quorin/data/SNR.h>
#include <quorin/data/Sequence.h>

#include "TestUtils.h"

using namespace Quorin::Data;

using TestUtils::ErrorOf;

TEST(Sequence, ComplementsKeepCaseAndIupacPairs)
{
    // Complementing "ACGTN-" gives "TGCAN-", and reversing that gives "-NACGT"; N and '-' map to
    // themselves.
    EXPECT_EQ(ReverseComplement("ACGTN-"), "-NACGT");
    EXPECT_EQ(ReverseComplement("acgRY"), "RYcgt");
    EXPECT_EQ(Complement("ACGTMKRYBVDHNSWacgtmkrybvdhnsw-"), "TGCAKMYRVBHDNSWtgcakmyrvbhdnsw-");
    EXPECT_EQ(Reverse("AXz"), "zXA");
    EXPECT_EQ(Complement('g'), 'c');
    EXPECT_EQ(ReverseComplement(""), "");
    EXPECT_EQ(Complement(std::string{}), "");
    EXPECT_EQ(Reverse(""), "");
}

TEST(Sequence, InvalidBytesNameTheByteNearestTheEnd)
{
    EXPECT_EQ(ErrorOf([] { ReverseComplement("AXG"); }), "X is an invalid base!");
    // "UAX" holds two invalid bytes, U and X, yet the message names X, the byte nearest the end.
    EXPECT_EQ(ErrorOf([] { ReverseComplement("UAX"); }), "X is an invalid base!");
    EXPECT_THROW(Complement('*'), std::invalid_argument);
    EXPECT_THROW(Complement(std::string("ACu")), std::invalid_argument);
    EXPECT_THROW(Complement(std::string(1, '\0')), std::invalid_argument);
}

TEST(Sequence, ReverseComplementIsAnInvolution)
{
    const std::string all = "ACGTMKRYBVDHNSWacgtmkrybvdhnsw-";
    EXPECT_EQ(ReverseComplement(ReverseComplement(all)), all);
}

TEST(SNR, ConstructionAndClamp)
{
    // Only the first four values are used, so 99 is dropped and index 4 is out of range.
    const SNR s(std::vector<float>{1.5f, 2.f, 3.f, 4.f, 99.f});
    EXPECT_EQ(s, SNR(1.5, 2, 3, 4));
    EXPECT_EQ(SNR(std::vector<double>{5, 6, 7, 8}).T, 8);
    // Three values are fewer than the four channels, so construction throws.
    EXPECT_THROW(SNR(std::vector<double>{1, 2, 3}), std::invalid_argument);
    EXPECT_THROW(s[4], std::out_of_range);

    const SNR lo(4, 4, 4, 4);
    const SNR hi(10.65, 10.65, 3, 10.65);  // G: upper bound below lower bound wins
    // Each channel is clamped on its own: A rises from 1 to 4, C falls from 20 to 10.65, G gets 3
    // from hi because hi wins over lo, and T stays at 7.
    const SNR c = ClampSnr(SNR(1, 20, 5, 7), lo, hi);
    EXPECT_EQ(c, SNR(4, 10.65, 3, 7));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN channel passes through the clamp unchanged.
    const SNR n = ClampSnr(SNR(nan, 5, 5, 5), lo, hi);
    EXPECT_TRUE(std::isnan(n.A));
    EXPECT_EQ(n.C, 5);
}

TEST(Read, LengthsMustAgree)
{
    const SNR snr(1, 2, 3, 4);
    // An empty sequence with empty IPD and pulse-width vectors is a valid read.
    EXPECT_NO_THROW(Read("empty", "", {}, {}, snr, "chem"));
    EXPECT_EQ(ErrorOf([&] { Read("r1", "ACG", {1, 2}, {1, 2, 3}, snr, "c"); }),
              "Invalid Read (name=r1): features IPD/PW/seq are of mismatched length");
    // Here IPD has 3 values but pulse width has 4.
    EXPECT_THROW(Read("r2", "ACG", {1, 2, 3}, {1, 2, 3, 4}, snr, "c"), std::invalid_argument);
}

TEST(MappedRead, PrintsItsFieldsAndRefusesUnknownStrands)
{
    const Read r("m/1/0_3", "ACG", {1, 2, 3}, {4, 5, 6}, SNR(1, 2, 3, 4), "M/K2-R2.1");
    MappedRead mr(r, StrandType::REVERSE, 2, 10, true, false);
    EXPECT_EQ(mr.Seq, "ACG");
    EXPECT_EQ(mr.PulseWidth, (std::vector<uint8_t>{4, 5, 6}));
    std::ostringstream os;
    os << mr;
    EXPECT_EQ(os.str(),
              "MappedRead(Read(\"m/1/0_3\", \"ACG\", \"M/K2-R2.1\"), StrandType_REVERSE, 2, 10, 1, 0)");

    // The value 7 matches no strand, so printing throws and writes nothing to the stream.
    mr.Strand = static_cast<StrandType>(7);
    std::ostringstream bad;
    EXPECT_EQ(ErrorOf([&] { bad << mr; }), "Unsupported Strand");
    EXPECT_EQ(bad.str(), "");
}

TEST(ReadId, PrintsWithAndWithoutInterval)
{
    const auto movie = std::make_shared<const std::string>("m1");
    const ReadId whole(movie, 42);
    // The interval prints as start_end after the hole number.
    const ReadId sub(movie, 42, {10, 25});
    EXPECT_EQ(whole.ToString(), "m1/42");
    EXPECT_EQ(sub.ToString(), "m1/42/10_25");
    std::ostringstream os;
    os << sub;
    EXPECT_EQ(os.str(), "m1/42/10_25");
    const ReadId copy = sub;
    EXPECT_EQ(copy.MovieName.get(), movie.get());  // copies share the movie name
}
