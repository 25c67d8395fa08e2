/*
 * Tests QriFilter composites and the filters that read QRI index columns, all on small indexes
 * built by MakeIndex. A composite holds members given at construction or via Append. It combines
 * them by all-of or any-of, stops at the member that decides, nests appended composites as single
 * members, and copies deeply. The leaf filters compare one column, or a value computed from
 * columns, with a Compare type, or test membership in a list. Each error raised by Accepts is
 * checked by its message or exception type.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "QriFilterTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/filter/QriColumnFilters.h"
#include "quorin/bam/filter/QriComputedValueFilters.h"
#include "quorin/bam/filter/QriFilter.h"
#include "quorin/bam/index/QriIndexData.h"
#include "filter/QriZmwModuloFilter.h"

using namespace Quorin::BAM;
using namespace QriFilterTest;

namespace {

// Accepts the listed rows.
struct RowsFilter
{
    // Row positions to accept; the index argument is ignored.
    std::set<size_t> rows;
    bool Accepts(const QriIndexData&, size_t row) const { return rows.count(row) != 0; }
};

// Throws whenever it is tested.
struct ThrowingFilter
{
    // Only reached if a composite fails to stop before it.
    bool Accepts(const QriIndexData&, size_t) const { throw std::logic_error{"tested"}; }
};

// Four default rows, for tests where only the row position matters.
QriIndexData FourRows() { return MakeIndex(std::vector<Row>(4)); }

}  // namespace

TEST(QriFilter, EmptyCompositesAcceptEveryRow)
{
    const QriIndexData index = FourRows();
    // Without members, both composite types accept every row.
    EXPECT_EQ("1111", Verdicts(QriFilter{}, index));
    EXPECT_EQ("1111", Verdicts(QriFilter{QriFilter::ANY_OF}, index));
    EXPECT_EQ("1111", Verdicts(QriFilter::AnyOf({}), index));
    // With no members the type is never consulted, so even 7 accepts; compare type 2 with a
    // member, which throws.
    EXPECT_EQ("1111", Verdicts(QriFilter{static_cast<QriFilter::CompositeType>(7)}, index));
}

TEST(QriFilter, AllOfAndAnyOfCombineTheirMembers)
{
    const QriIndexData index = FourRows();
    QriFilter all;
    // Append returns the composite, so calls chain. All-of keeps {0,1} ∩ {1,2} = row 1.
    all.Append(RowsFilter{{0, 1}}).Append(RowsFilter{{1, 2}});
    EXPECT_EQ("0100", Verdicts(all, index));

    QriFilter any{QriFilter::ANY_OF};
    any.Append(RowsFilter{{0, 1}}).Append(RowsFilter{{1, 2}});
    // Any-of keeps {0,1} ∪ {1,2} = rows 0-2.
    EXPECT_EQ("1110", Verdicts(any, index));

    EXPECT_EQ("1000", Verdicts(QriFilter{RowsFilter{{0}}}, index));
    // AllOf keeps {0,1,3} ∩ {0,1,2} = rows 0 and 1.
    EXPECT_EQ("1100", Verdicts(QriFilter::AllOf({QriFilter{RowsFilter{{0, 1, 3}}},
                                                  QriFilter{RowsFilter{{0, 1, 2}}}}),
                               index));
    EXPECT_EQ("1111", Verdicts(QriFilter::AnyOf({QriFilter{RowsFilter{{0, 1}}},
                                                  QriFilter{RowsFilter{{2, 3}}}}),
                               index));
}

TEST(QriFilter, StopsAtTheDecidingMember)
{
    const QriIndexData index = FourRows();
    QriFilter all;
    // The empty member rejects row 0, so all-of returns false before the throwing member.
    all.Append(RowsFilter{{}}).Append(ThrowingFilter{});
    EXPECT_FALSE(all.Accepts(index, 0));

    QriFilter any{QriFilter::ANY_OF};
    any.Append(RowsFilter{{0}}).Append(ThrowingFilter{});
    // Row 0 passes the first member, so any-of returns true without testing the second.
    EXPECT_TRUE(any.Accepts(index, 0));
    // A member's error passes through every enclosing composite.
    QriFilter outer;
    outer.Append(std::move(any));
    // Row 1 fails {0}, so the nested any-of reaches the throwing member and the logic_error
    // escapes the outer composite.
    EXPECT_THROW(outer.Accepts(index, 1), std::logic_error);

    QriFilter invalid{static_cast<QriFilter::CompositeType>(2)};
    invalid.Append(RowsFilter{{0}});
    // Type 2 is neither composite kind, and Accepts throws once it has a member to combine.
    EXPECT_EQ("invalid composite filter type in QriFilterPrivate::Accepts",
              RuntimeMessage([&] { invalid.Accepts(index, 0); }));
}

TEST(QriFilter, AppendedCompositeNestsAndCopiesAreDeep)
{
    const QriIndexData index = FourRows();
    QriFilter anyXY{QriFilter::ANY_OF};
    anyXY.Append(RowsFilter{{0}}).Append(RowsFilter{{1}});
    QriFilter b{RowsFilter{{1, 2}}};
    // The appended composite counts as one member, not as its two members. All-of gives {1,2} ∩
    // ({0} ∪ {1}) = row 1.
    b.Append(std::move(anyXY));
    EXPECT_EQ(2u, b.NumMembers());
    EXPECT_EQ("0100", Verdicts(b, index));

    // Appending to a copy, also to a copied nested composite, leaves the
    // source alone.
    QriFilter outer;
    outer.Append(QriFilter{RowsFilter{{0, 1, 2}}});
    QriFilter copy{outer};
    copy.Append(RowsFilter{{0}});
    EXPECT_EQ("1110", Verdicts(outer, index));
    // The copy now also requires row 0, so only row 0 passes, while outer still keeps rows 0-2.
    EXPECT_EQ("1000", Verdicts(copy, index));

    QriFilter assigned;
    assigned = outer;
    assigned.Append(RowsFilter{{2}});
    EXPECT_EQ("1110", Verdicts(outer, index));
    // Assignment copies deeply too: adding {2} leaves row 2 only in the assigned composite.
    EXPECT_EQ("0010", Verdicts(assigned, index));
}

TEST(QriColumnFilters, EachFilterReadsItsColumn)
{
    // Row b is larger in every column. A threshold equal to a's value with GREATER_THAN accepts
    // only b, which shows each filter reads its own column.
    Row a;
    a.rgId = -5;
    a.qStart = 10;
    a.qEnd = 500;
    a.holeNumber = 7;
    a.tId = 1;
    a.tStart = 100;
    a.tEnd = 400;
    a.aStart = 20;
    a.aEnd = 300;
    a.bcForward = 3;
    a.bcReverse = 4;
    a.bcQual = 40;
    Row b;  // every value larger
    b.rgId = 9;
    b.qStart = 20;
    b.qEnd = 900;
    b.holeNumber = 8;
    b.tId = 2;
    b.tStart = 200;
    b.tEnd = 800;
    b.aStart = 30;
    b.aEnd = 600;
    b.bcForward = 5;
    b.bcReverse = 6;
    b.bcQual = 60;
    const QriIndexData index = MakeIndex({a, b});
    const auto gt = Compare::GREATER_THAN;

    // Read group ids -5 and 9 lie on either side of the 0 threshold.
    EXPECT_EQ("01", Verdicts(QriReadGroupFilter{0, gt}, index));
    EXPECT_EQ("01", Verdicts(QriQueryStartFilter{10, gt}, index));
    EXPECT_EQ("01", Verdicts(QriQueryEndFilter{500, gt}, index));
    EXPECT_EQ("01", Verdicts(QriZmwFilter{7, gt}, index));
    EXPECT_EQ("01", Verdicts(QriReferenceIdFilter{1, gt}, index));
    EXPECT_EQ("01", Verdicts(QriReferenceStartFilter{100, gt}, index));
    EXPECT_EQ("01", Verdicts(QriReferenceEndFilter{400, gt}, index));
    EXPECT_EQ("01", Verdicts(QriAlignedStartFilter{20, gt}, index));
    EXPECT_EQ("01", Verdicts(QriAlignedEndFilter{300, gt}, index));
    EXPECT_EQ("01", Verdicts(QriBarcodeForwardFilter{3, gt}, index));
    EXPECT_EQ("01", Verdicts(QriBarcodeReverseFilter{4, gt}, index));
    EXPECT_EQ("01", Verdicts(QriBarcodeQualityFilter{40, gt}, index));
}

TEST(QriColumnFilters, OperatorsListsAndUnsupportedTypes)
{
    std::vector<Row> rows(4);
    for (int i = 0; i < 4; ++i)
        rows[i].qStart = 10 * i;  // 0 10 20 30
    const QriIndexData index = MakeIndex(rows);

    // Expected verdicts for threshold 10 against qStart 0, 10, 20, 30.
    const std::vector<std::pair<Compare::Type, std::string>> cases = {
        {Compare::EQUAL, "0100"},        {Compare::NOT_EQUAL, "1011"},
        {Compare::LESS_THAN, "1000"},    {Compare::LESS_THAN_EQUAL, "1100"},
        {Compare::GREATER_THAN, "0011"}, {Compare::GREATER_THAN_EQUAL, "0111"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Verdicts(QriQueryStartFilter{10, c.first}, index)) << c.first;

    // A list means membership, whatever operator came with it.
    EXPECT_EQ("0110", Verdicts(QriQueryStartFilter{std::vector<int32_t>{10, 20}}, index));
    // An empty list accepts no row.
    EXPECT_EQ("0000", Verdicts(QriQueryStartFilter{std::vector<int32_t>{}}, index));
    EXPECT_EQ("0000", Verdicts(QriQueryEndFilter{std::vector<int32_t>{}}, index));

    // Contains tests are not defined for column filters. The error comes from Accepts, not from
    // construction.
    for (const auto bad : {Compare::CONTAINS, Compare::NOT_CONTAINS})
        EXPECT_EQ("unsupported compare type requested",
                  RuntimeMessage([&] { QriQueryEndFilter(1, bad).Accepts(index, 0); }));
}

TEST(QriColumnFilters, SignednessFollowsTheColumn)
{
    Row negativeHole;
    negativeHole.holeNumber = std::numeric_limits<int32_t>::min();
    negativeHole.bcQual = -1;
    const QriIndexData index = MakeIndex({negativeHole});
    // hole numbers compare signed, so INT32_MIN is below 0.
    EXPECT_EQ("1", Verdicts(QriZmwFilter{0, Compare::LESS_THAN}, index));
    EXPECT_EQ("0", Verdicts(QriReferenceStartFilter{0, Compare::LESS_THAN}, index));
    // bc_qual holds signed bytes but compares unsigned: -1 is 255.
    EXPECT_EQ("1", Verdicts(QriBarcodeQualityFilter{30, Compare::GREATER_THAN_EQUAL}, index));
}

TEST(QriColumnFilters, MissingSectionThrowsOutOfRange)
{
    QriIndexData index = FourRows();
    // Replacing mappedData removes the mapped section, so filters on mapped columns, including the
    // computed aligned length, throw out_of_range.
    index.mappedData = MappedData{};
    EXPECT_THROW(QriReferenceStartFilter(0, Compare::EQUAL).Accepts(index, 0), std::out_of_range);
    EXPECT_THROW(QriFilter{QriAlignedLengthFilter(0, Compare::EQUAL)}.Accepts(index, 0),
                 std::out_of_range);
    // Row 4 is past the last of four rows and also throws out_of_range.
    EXPECT_THROW(QriZmwFilter(0, Compare::EQUAL).Accepts(index, 4), std::out_of_range);
}

TEST(QriLocalContextFilter, BitTestsAndOrderings)
{
    std::vector<Row> rows(5);
    // Flag bytes 0, 3, 8, 12 and 16, one per row.
    const uint8_t flags[] = {0, 3, 8, 12, 16};
    for (int i = 0; i < 5; ++i)
        rows[i].ctxt = flags[i];
    const QriIndexData index = MakeIndex(rows);
    const uint8_t barcodes = BARCODE_BEFORE | BARCODE_AFTER;
    // CONTAINS with the two barcode flags accepts rows 2 and 3 (flags 8 and 12), and NOT_CONTAINS
    // accepts the complement.
    EXPECT_EQ("00110", Verdicts(QriLocalContextFilter{barcodes, Compare::CONTAINS}, index));
    EXPECT_EQ("11001", Verdicts(QriLocalContextFilter{barcodes, Compare::NOT_CONTAINS}, index));
    // NO_LOCAL_CONTEXT as a mask matches no row, not even the one with flags 0, so its negation
    // accepts all five.
    EXPECT_EQ("00000", Verdicts(QriLocalContextFilter{NO_LOCAL_CONTEXT, Compare::CONTAINS}, index));
    EXPECT_EQ("11111",
              Verdicts(QriLocalContextFilter{NO_LOCAL_CONTEXT, Compare::NOT_CONTAINS}, index));
    // Ordering operators compare the whole flag byte as a number, which accepts rows 0 and 1 here.
    EXPECT_EQ("11000", Verdicts(QriLocalContextFilter{BARCODE_BEFORE, Compare::LESS_THAN}, index));
    EXPECT_EQ("unsupported compare type requested", RuntimeMessage([&] {
                  // 8 is past the last comparison type.
                  QriLocalContextFilter(1, static_cast<Compare::Type>(8)).Accepts(index, 0);
              }));
}

TEST(QriReadAccuracyFilter, ClampsBothSidesAndHandlesNaN)
{
    std::vector<Row> rows(4);
    // Row values are 1.2, -0.3, 0.9 and NaN, so both clamping directions and NaN are covered.
    rows[0].readQual = 1.2f;
    rows[1].readQual = -0.3f;
    rows[2].readQual = 0.9f;
    rows[3].readQual = std::numeric_limits<float>::quiet_NaN();
    const QriIndexData index = MakeIndex(rows);

    const QriReadAccuracyFilter high{1.5f, Compare::EQUAL};
    EXPECT_EQ(1.0f, high.Value());
    // Row 0's 1.2 is also clamped to 1.0, so it equals the clamped filter value.
    EXPECT_EQ("1000", Verdicts(high, index));
    // Row 1's -0.3 clamps to 0.0 and equals 0.
    EXPECT_EQ("0100", Verdicts(QriReadAccuracyFilter{0.0f, Compare::EQUAL}, index));
    // NaN fails both >= and <, so row 3 appears in neither of these verdicts.
    EXPECT_EQ("1010", Verdicts(QriReadAccuracyFilter{0.85f, Compare::GREATER_THAN_EQUAL}, index));
    EXPECT_EQ("0100", Verdicts(QriReadAccuracyFilter{0.85f, Compare::LESS_THAN}, index));
    // != accepts NaN as well as rows 0 and 1.
    EXPECT_EQ("1101", Verdicts(QriReadAccuracyFilter{0.9f, Compare::NOT_EQUAL}, index));
    EXPECT_EQ("1000", Verdicts(QriReadAccuracyFilter{std::vector<float>{1.0f}}, index));
}

TEST(QriBarcodeFilters, EitherOrBothBarcodes)
{
    std::vector<Row> rows(3);
    rows[0].bcForward = 5;
    rows[0].bcReverse = 7;
    rows[1].bcForward = 7;
    rows[1].bcReverse = 5;
    rows[2].bcForward = 6;
    rows[2].bcReverse = 8;
    const QriIndexData index = MakeIndex(rows);
    // The single-value filter accepts rows where either barcode is 5: rows 0 and 1.
    EXPECT_EQ("110", Verdicts(QriBarcodeFilter{5, Compare::EQUAL}, index));
    // The pair filter needs forward 5 and reverse 7, which only row 0 has; swapped values on row 1
    // do not count.
    EXPECT_EQ("100", Verdicts(QriBarcodesFilter{5, 7, Compare::EQUAL}, index));
    // != is the negation of the pair match, so rows 1 and 2 pass.
    EXPECT_EQ("011", Verdicts(QriBarcodesFilter{5, 7, Compare::NOT_EQUAL}, index));
}

TEST(QriZmwModuloFilter, RemaindersHashesAndErrors)
{
    std::vector<Row> rows(5);
    // Hole numbers 3, 13, 23, 4, 0; modulo 10 gives remainders 3, 3, 3, 4, 0.
    const int32_t holes[] = {3, 13, 23, 4, 0};
    for (int i = 0; i < 5; ++i)
        rows[i].holeNumber = holes[i];
    const QriIndexData index = MakeIndex(rows);

    // Arguments are denominator, value, hash type and comparison. Remainder == 3 holds on rows
    // 0-2.
    EXPECT_EQ("11100",
              Verdicts(QriZmwModuloFilter{10, 3, ZmwHashType::UINT32_CAST, Compare::EQUAL}, index));
    // Remainder < 3 holds only on hole 0.
    EXPECT_EQ("00001", Verdicts(QriZmwModuloFilter{10, 3, ZmwHashType::UINT32_CAST,
                                                   Compare::LESS_THAN},
                                index));
    // Hole 0 hashes to 64549016 and hole 1 to 4242966252.
    const QriIndexData zeroAndOne = MakeIndex({Row{}, [] {
                                                   Row r;
                                                   r.holeNumber = 1;
                                                   return r;
                                               }()});
    // 64549016 % 10 = 6 and 4242966252 % 10 = 2, so each value selects one hole.
    EXPECT_EQ("10", Verdicts(QriZmwModuloFilter{10, 6, ZmwHashType::HASH_COMBINE, Compare::EQUAL},
                             zeroAndOne));
    EXPECT_EQ("01", Verdicts(QriZmwModuloFilter{10, 2, ZmwHashType::HASH_COMBINE, Compare::EQUAL},
                             zeroAndOne));
    // A denominator one past the hash leaves the hash itself as the remainder.
    EXPECT_EQ("10", Verdicts(QriZmwModuloFilter{64549017, 64549016, ZmwHashType::HASH_COMBINE,
                                                Compare::EQUAL},
                             zeroAndOne));
    EXPECT_EQ("01", Verdicts(QriZmwModuloFilter{4242966253u, 4242966252u,
                                                ZmwHashType::HASH_COMBINE, Compare::EQUAL},
                             zeroAndOne));

    // No row has a remainder by 0.
    EXPECT_EQ("00000",
              Verdicts(QriZmwModuloFilter{0, 0, ZmwHashType::UINT32_CAST, Compare::EQUAL}, index));

    // Both values are invalid and the hash message wins, so the hash type is checked before the
    // comparison type.
    const auto badHash = static_cast<ZmwHashType>(2);
    const auto badType = static_cast<Compare::Type>(6);
    EXPECT_EQ("unsupported filter hash type", RuntimeMessage([&] {
                  QriZmwModuloFilter(10, 3, badHash, badType).Accepts(index, 0);
              }));
    // Comparison type 6 is past the last value, so it fails even with a valid hash.
    EXPECT_EQ("unsupported compare type requested", RuntimeMessage([&] {
                  QriZmwModuloFilter(10, 3, ZmwHashType::UINT32_CAST, badType).Accepts(index, 0);
              }));
}

TEST(QriComputedValueFilters, LengthsWrapLikeTheirColumns)
{
    // Aligned length aEnd - aStart is 250 for a. For b it is 100 - 350, which wraps as unsigned.
    Row a;
    a.aStart = 100;
    a.aEnd = 350;
    a.qStart = 500;
    a.qEnd = 200;
    Row b;
    b.aStart = 350;
    b.aEnd = 100;  // wraps to a large unsigned length
    b.qStart = 0;
    b.qEnd = 300;
    const QriIndexData index = MakeIndex({a, b});
    EXPECT_EQ("10", Verdicts(QriAlignedLengthFilter{250, Compare::EQUAL}, index));
    EXPECT_EQ("01", Verdicts(QriAlignedLengthFilter{1000000, Compare::GREATER_THAN}, index));
    // Query length qEnd - qStart stays signed: 200 - 500 = -300 for a, and 300 for b.
    EXPECT_EQ("10", Verdicts(QriQueryLengthFilter{-300, Compare::EQUAL}, index));
    EXPECT_EQ("01", Verdicts(QriQueryLengthFilter{0, Compare::GREATER_THAN_EQUAL}, index));
    // Only b's length, 300, is in the list.
    EXPECT_EQ("01", Verdicts(QriQueryLengthFilter{std::vector<int32_t>{300, 7}}, index));
}

TEST(QriIdentityFilter, ErrorsOverQueryLength)
{
    // Taking these columns, the reference span 100 minus 95 matches and mismatches gives 5
    // deletions, and the aligned span 98 minus 95 gives 3 insertions. With 5 mismatches that is 13
    // errors over 100 query bases.
    Row r;  // 5 deleted, 3 inserted, 5 mismatches over 100 query bases
    r.nM = 90;
    r.nMM = 5;
    r.tStart = 0;
    r.tEnd = 100;
    r.aStart = 0;
    r.aEnd = 98;
    r.qStart = 0;
    r.qEnd = 100;
    Row withErrorsNoLength = r;  // minus infinity
    withErrorsNoLength.qEnd = 0;
    // A default row with equal qStart and qEnd has zero length and no errors.
    Row noErrorsNoLength;  // not a number
    noErrorsNoLength.qStart = 7;
    noErrorsNoLength.qEnd = 7;
    const QriIndexData index = MakeIndex({r, withErrorsNoLength, noErrorsNoLength});

    const float identity = 1.0f - 13.0f / 100.0f;
    EXPECT_EQ("100", Verdicts(QriIdentityFilter{identity, Compare::EQUAL}, index));
    // Minus infinity fails >= 0.8 and passes < 0.8. NaN fails both.
    EXPECT_EQ("100", Verdicts(QriIdentityFilter{0.8f, Compare::GREATER_THAN_EQUAL}, index));
    EXPECT_EQ("010", Verdicts(QriIdentityFilter{0.8f, Compare::LESS_THAN}, index));
    // != accepts both the minus-infinity row and the NaN row.
    EXPECT_EQ("011", Verdicts(QriIdentityFilter{identity, Compare::NOT_EQUAL}, index));
    // NaN equals nothing, so a list holding only NaN accepts no row.
    EXPECT_EQ("000", Verdicts(QriIdentityFilter{std::vector<float>{
                                  std::numeric_limits<float>::quiet_NaN()}},
                              index));
}
