/*
 * Tests filters that match names against index rows built in memory with MakeIndex. Query and
 * movie names are matched through read group ids computed by MakeReadGroupId. Reference names are
 * turned into reference ids by reading the header of the BAM file named by the index. Verdicts
 * prints one digit per row, so every expected string reads row by row in table order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/HeaderTestSupport.h"
#include "QriFilterTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/filter/QriFilter.h"
#include "quorin/bam/index/QriIndexData.h"
#include "filter/QriMovieNameFilter.h"
#include "filter/QriQueryNameFilter.h"
#include "filter/QriReferenceNameFilter.h"
#include "quorin/bam/header/ReadGroupRecord.h"

using namespace Quorin::BAM;
using namespace QriFilterTest;

namespace {

// Parses the read group id text as hexadecimal into a 32-bit unsigned value, then wraps it into
// the signed range of the index's `rgId` column, so the ids equal what the filters compute.
int32_t Rg(const std::string& movie, const std::string& type)
{
    return static_cast<int32_t>(
        static_cast<uint32_t>(std::stoul(MakeReadGroupId(movie, type), nullptr, 16)));
}

// Sets only the fields that name matching looks at; the rest keep the Row defaults.
Row Read(int32_t rgId, int32_t hole, int32_t qStart, int32_t qEnd)
{
    Row r;
    r.rgId = rgId;
    r.holeNumber = hole;
    r.qStart = qStart;
    r.qEnd = qEnd;
    return r;
}

// The common start of every QriQueryNameFilter error message.
const std::string kQnamePrefix = "QriQueryNameFilter error: requested QNAME (";

}  // namespace

TEST(QriQueryNameFilter, SubreadCcsAndTranscriptNames)
{
    const QriIndexData index = MakeIndex({
        Read(Rg("m54", "SUBREAD"), 4391, 0, 1200),    // 0 listed
        Read(Rg("m54", "SCRAP"), 4391, 0, 1200),      // 1 another type of the movie
        Read(Rg("m54", "SUBREAD"), 4391, 0, 1201),    // 2 other range
        Read(Rg("m54", "SUBREAD"), 4392, 0, 1200),    // 3 other hole
        Read(Rg("m55", "SUBREAD"), 4391, 0, 1200),    // 4 other movie
        Read(Rg("m54", "CCS"), 4391, -1, -1),         // 5 CCS of the hole
        Read(Rg("m54", "ZMW"), 4391, 0, 1200),        // 6 ZMW counts as subread
        Read(Rg("m54", "CCS"), 4391, 0, 1200),        // 7 CCS rows need -1 -1
        Read(Rg("transcript", "TRANSCRIPT"), 17, -1, -1),  // 8
        Read(Rg("transcript", "TRANSCRIPT"), 18, -1, -1),  // 9
    });
    // Rows 0, 1 and 6 match: same movie, hole and range under SUBREAD, SCRAP or ZMW groups. The
    // CCS row 7 with that range does not.
    EXPECT_EQ("1100001000", Verdicts(QriQueryNameFilter{"m54/4391/0_1200"}, index));
    // A `ccs` name matches only the CCS row whose range is -1 to -1.
    EXPECT_EQ("0000010000", Verdicts(QriQueryNameFilter{"m54/4391/ccs"}, index));
    // A transcript name has just an id, matched against the hole number: row 8 and not row 9.
    EXPECT_EQ("0000000010", Verdicts(QriQueryNameFilter{"transcript/17"}, index));
    // The list accepts the union, rows 0, 1, 2, 6 and 8; repeating a name changes nothing.
    EXPECT_EQ("1110001010",
              Verdicts(QriQueryNameFilter{std::vector<std::string>{
                           "m54/4391/0_1200", "m54/4391/0_1201", "m54/4391/0_1200",
                           "transcript/17"}},
                       index));
    // An empty name list accepts no row.
    EXPECT_EQ("0000000000", Verdicts(QriQueryNameFilter{std::vector<std::string>{}}, index));

    // Copies keep working after the source is gone.
    QriFilter copy;
    {
        QriQueryNameFilter source{"m55/4391/0_1200"};
        // The wrapped filter must not depend on `source`, which ends with the block.
        copy = QriFilter{source};
    }
    // Row 4 is the m55 read.
    EXPECT_EQ("0000100000", Verdicts(copy, index));
}

TEST(QriQueryNameFilter, MalformedNamesAreRefused)
{
    // Too few or too many parts, a range without `_`, and the empty string all get the generic
    // message.
    for (const std::string name : {"m/5", "m/5/10_20/x", "m/5/10-20", "m/5/10_20_30", ""})
        EXPECT_EQ(kQnamePrefix + name +
                      ") is not a valid Quorin BAM QNAME, expected movie/zmw/qStart_qEnd",
                  RuntimeMessage([&] { QriQueryNameFilter{name}; }))
            << name;
    // A `ccs` name with an extra part gets the CCS message.
    EXPECT_EQ(kQnamePrefix +
                  "m/5/ccs/x) is not valid for Quorin CCS reads, expected movie/zmw/ccs",
              RuntimeMessage([] { QriQueryNameFilter{"m/5/ccs/x"}; }));
    // A transcript name must have exactly two parts.
    EXPECT_EQ(kQnamePrefix +
                  "transcript/5/ccs) is not valid for Quorin transcript reads, expected "
                  "transcript/id",
              RuntimeMessage([] { QriQueryNameFilter{"transcript/5/ccs"}; }));
    // A non-numeric hole or range end surfaces as a standard conversion exception, not as a
    // formatted message.
    EXPECT_THROW(QriQueryNameFilter{"m/x/10_20"}, std::invalid_argument);
    EXPECT_THROW(QriQueryNameFilter{"m/5/10_y"}, std::invalid_argument);
    // A hole too large to convert fails as out of range.
    EXPECT_THROW(QriQueryNameFilter{"m/99999999999/10_20"}, std::out_of_range);
}

TEST(QriMovieNameFilter, ReadGroupsOfTheMovie)
{
    const QriIndexData index = MakeIndex({
        Read(Rg("m1", "SUBREAD"), 1, 0, 10),
        Read(Rg("m1", "CCS"), 1, -1, -1),
        Read(Rg("m1", "ZMW"), 1, 0, 10),  // not among a movie's groups
        Read(Rg("m2", "POLYMERASE"), 1, 0, 10),
        Read(Rg("transcript", "TRANSCRIPT"), 1, -1, -1),
        Read(Rg("transcript", "SUBREAD"), 1, 0, 10),
    });
    // m1's SUBREAD and CCS rows match, but its ZMW row does not.
    EXPECT_EQ("110000", Verdicts(QriMovieNameFilter{"m1"}, index));
    EXPECT_EQ("000100", Verdicts(QriMovieNameFilter{"m2"}, index));
    // The movie name `transcript` matches its TRANSCRIPT row but not its SUBREAD row.
    EXPECT_EQ("000010", Verdicts(QriMovieNameFilter{"transcript"}, index));
    // A list accepts the union of its movies.
    EXPECT_EQ("110100", Verdicts(QriMovieNameFilter{std::vector<std::string>{"m1", "m2"}}, index));
}

TEST(QriReferenceNameFilter, NamesBecomeReferenceIdsOfTheBam)
{
    ScratchDirectory dir;
    const std::string header = "@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:chrA\tLN:1000\n"
                               "@SQ\tSN:chrB\tLN:1000\n@SQ\tSN:chrC\tLN:1000\n";
    // The BAM holds a header only; chrA, chrB and chrC get ids 0, 1 and 2.
    const std::string bam = QriFilterTest::MakeBam(dir.Path(), "refs", header);

    std::vector<Row> rows(4);
    rows[0].tId = 0;
    rows[1].tId = 2;
    rows[2].tId = -1;
    rows[3].tId = 1;
    QriIndexData index = MakeIndex(rows);
    // The filter finds its BAM through the index's `fileName`.
    index.fileName = bam + ".qri";  // the index file itself is never opened

    // chrC is id 2, held only by row 1.
    EXPECT_EQ("0100", Verdicts(QriReferenceNameFilter{"chrC", Compare::EQUAL}, index));
    // NOT_EQUAL also accepts the unmapped row with `tId` -1.
    EXPECT_EQ("1011", Verdicts(QriReferenceNameFilter{"chrC", Compare::NOT_EQUAL}, index));
    // The list becomes ids {0, 2, 1}, accepting rows 0, 1 and 3 but not the unmapped row.
    EXPECT_EQ("1101", Verdicts(QriReferenceNameFilter{std::vector<std::string>{"chrA", "chrC",
                                                                               "chrB"}},
                               index));

    // Only EQUAL and NOT_EQUAL are allowed, checked when the filter is constructed.
    EXPECT_EQ("Compare type: Compare::LESS_THAN not supported for QriReferenceNameFilter (use one "
              "of Compare::EQUAL or Compare::NOT_EQUAL).",
              RuntimeMessage([] { QriReferenceNameFilter("chrA", Compare::LESS_THAN); }));

    // A missing name fails at every test until it is found.
    const QriReferenceNameFilter missing{"chrZ", Compare::EQUAL};
    // The second call fails the same way, so a failed lookup is not remembered as a result.
    EXPECT_EQ("sequence not found", RuntimeMessage([&] { missing.Accepts(index, 0); }));
    EXPECT_EQ("sequence not found", RuntimeMessage([&] { missing.Accepts(index, 0); }));

    QriIndexData elsewhere = index;
    elsewhere.fileName = dir / "absent.bam.qri";
    // With no BAM at the derived path, the first Accepts throws.
    EXPECT_THROW(QriReferenceNameFilter("chrA", Compare::EQUAL).Accepts(elsewhere, 0),
                 std::runtime_error);
}

TEST(QriReferenceNameFilter, EachCopySetsItselfUpAgainstItsOwnFile)
{
    ScratchDirectory dir;
    const std::string first = QriFilterTest::MakeBam(
        dir.Path(), "first", "@HD\tVN:1.6\n@SQ\tSN:chrA\tLN:10\n@SQ\tSN:chrB\tLN:10\n");
    const std::string second = QriFilterTest::MakeBam(
        dir.Path(), "second", "@HD\tVN:1.6\n@SQ\tSN:chrB\tLN:10\n@SQ\tSN:chrA\tLN:10\n");
    // Row 0 has `tId` 0 and row 1 has `tId` 1 in both indexes.
    std::vector<Row> rows(2);
    rows[0].tId = 0;
    rows[1].tId = 1;
    QriIndexData firstIndex = MakeIndex(rows);
    firstIndex.fileName = first + ".qri";
    QriIndexData secondIndex = firstIndex;
    secondIndex.fileName = second + ".qri";

    const QriFilter filter{QriReferenceNameFilter{"chrB", Compare::EQUAL}};
    // Both copies are made before either has looked up its ids, so each one resolves chrB on its
    // own.
    const QriFilter forFirst = filter;
    const QriFilter forSecond = filter;
    // In first, chrB is id 1, held by row 1.
    EXPECT_EQ("01", Verdicts(forFirst, firstIndex));
    // In second, chrB is id 0, held by row 0.
    EXPECT_EQ("10", Verdicts(forSecond, secondIndex));
    // Once set up, a filter keeps its ids, even for another index.
    EXPECT_EQ("01", Verdicts(forFirst, secondIndex));
}
