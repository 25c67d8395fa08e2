/*
 * Checks BamRecord's typed tag accessors and setters against tags parsed from SAM text: narrowing
 * range checks, clamping, missing tags, and the stored kind each setter picks. WithTags appends
 * extra tag fields to one fixed unmapped record. The last test writes a record through htslib and
 * reads it back as text with the samtools command, so it needs samtools on the PATH and a writable
 * temp directory.
 */
#include <gtest/gtest.h>

#include <boost/numeric/conversion/cast.hpp>
#include <boost/variant/get.hpp>

#include "support/RecordTestSupport.h"
#include "support/TestSupport.h"

#include "quorin/bam/record/BamRecord.h"
#include "quorin/bam/record/FrameEncoding.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;
using RecordTest::FromSam;

namespace {

// Builds an unmapped four-base record that always carries a read group; an empty argument adds no
// tab, so no empty tag field reaches the parser.
BamRecord WithTags(const std::string& tags)
{
    return FromSam("m1/1/0_4\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*\tRG:Z:a0000001" +
                   (tags.empty() ? std::string{} : "\t" + tags));
}

}  // namespace

TEST(BamRecordTags, Barcodes)
{
    const BamRecord ok = WithTags("bc:B:S,3,7");
    EXPECT_TRUE(ok.HasBarcodes());
    EXPECT_EQ(std::make_pair(int16_t{3}, int16_t{7}), ok.Barcodes());
    EXPECT_EQ(3, ok.BarcodeForward());
    EXPECT_EQ(7, ok.BarcodeReverse());

    // 40000 fits the uint16 array but not the int16 pair the accessor returns, so the narrowing
    // cast throws instead of wrapping.
    EXPECT_THROW(WithTags("bc:B:S,3,40000").Barcodes(), boost::numeric::positive_overflow);
    const std::string malformed =
        "barcode tag (bc) is malformed: should be a uint16_t array of size==2.";
    // A one-element array and a signed 's' array both fail the shape check and share one message.
    EXPECT_EQ(malformed, RuntimeMessage([] { WithTags("bc:B:S,3").Barcodes(); }));
    EXPECT_EQ(malformed, RuntimeMessage([] { WithTags("bc:B:s,3,7").Barcodes(); }));
    EXPECT_EQ("barcode tag (bc) was requested but is missing",
              RuntimeMessage([] { WithTags("").Barcodes(); }));
    EXPECT_FALSE(WithTags("").HasBarcodes());

    BamRecord r = WithTags("bc:B:S,1,2");
    // -1 cannot become the stored unsigned value; the throw leaves the earlier barcodes in place,
    // as the next check shows.
    EXPECT_THROW(r.SetBarcodes({-1, 5}), boost::numeric::negative_overflow);
    EXPECT_EQ(std::make_pair(int16_t{1}, int16_t{2}), r.Barcodes());
    r.SetBarcodes({4, 5});
    EXPECT_EQ(std::make_pair(int16_t{4}, int16_t{5}), r.Barcodes());
}

TEST(BamRecordTags, ScalarTags)
{
    // Accuracy is clamped into 0 to 1: 1.5 reads as 1 and -0.2 as 0.
    EXPECT_FLOAT_EQ(1.0f, WithTags("rq:f:1.5").ReadAccuracy());
    EXPECT_FLOAT_EQ(0.0f, WithTags("rq:f:-0.2").ReadAccuracy());
    EXPECT_FLOAT_EQ(0.85f, WithTags("rq:f:0.85").ReadAccuracy());
    // The value must be stored as a float; an integer tag or a missing tag fails the variant get.
    EXPECT_THROW(WithTags("rq:i:1").ReadAccuracy(), boost::bad_get);
    EXPECT_THROW(WithTags("").ReadAccuracy(), boost::bad_get);
    EXPECT_FALSE(WithTags("").HasReadAccuracy());

    EXPECT_EQ(0, WithTags("").BarcodeQuality());
    EXPECT_EQ(40, WithTags("bq:i:40").BarcodeQuality());
    // A missing bq reads as 0, while 300 overflows the narrower type the accessor returns.
    EXPECT_THROW(WithTags("bq:i:300").BarcodeQuality(), boost::numeric::positive_overflow);

    EXPECT_EQ(3, WithTags("cx:i:3").LocalContextFlags());
    EXPECT_THROW(WithTags("cx:f:3").LocalContextFlags(), std::runtime_error);
    EXPECT_EQ(12, WithTags("np:i:12").Np());

    // 'Q' has no sc code, so it maps to 0.
    EXPECT_EQ(ScTagCode::H, WithTags("sc:A:H").Sc());
    EXPECT_EQ(0, static_cast<int>(WithTags("sc:A:Q").Sc()));
    EXPECT_EQ(SzTagCode::N, WithTags("sz:A:N").Sz());

    const auto snr = std::vector<float>{4.5f, 5.5f, 6.5f, 7.5f};
    EXPECT_EQ(snr, WithTags("sn:B:f,4.5,5.5,6.5,7.5").SignalToNoise());
    EXPECT_THROW(WithTags("").SignalToNoise(), boost::bad_get);
}

TEST(BamRecordTags, SettersStoreTheirKinds)
{
    BamRecord r = WithTags("");
    // The char overload stores a 32-bit integer and the enum overload a uint8, yet both read back
    // as the same code.
    r.SetSc('B');
    EXPECT_EQ(TagKind::INT32, r.Impl().TagValue("sc").Kind());
    EXPECT_EQ(ScTagCode::B, r.Sc());
    r.SetSc(ScTagCode::B);
    EXPECT_EQ(TagKind::UINT8, r.Impl().TagValue("sc").Kind());
    EXPECT_EQ(ScTagCode::B, r.Sc());

    // Amplitudes are scaled by ten and truncated into uint16: 1.25 gives 12, 0.07 gives 0,
    // negatives clamp to 0 and 1e9 to 65535.
    r.SetPa(std::vector<float>{1.25f, 0.07f, -3.0f, 1.0e9f});
    EXPECT_EQ((std::vector<uint16_t>{12, 0, 0, 65535}), r.Impl().TagValue("pa").GetUInt16Array());

    r.SetIpd({0, 64, 1000, 5}, FrameStorage::RAW);
    EXPECT_EQ((std::vector<uint16_t>{0, 64, 1000, 5}), r.Impl().TagValue("ip").GetUInt16Array());
    // CODED keeps one byte per frame; Ipd decodes, so 1000 returns as the top code's 952, while
    // IpdRaw widens the stored code 255.
    r.SetIpd({0, 64, 1000, 5}, FrameStorage::CODED);
    EXPECT_EQ(EncodeFrames({0, 64, 1000, 5}), r.Impl().TagValue("ip").GetUInt8Array());
    EXPECT_EQ((std::vector<uint16_t>{0, 64, 952, 5}), r.Ipd());
    EXPECT_EQ((std::vector<uint16_t>{0, 64, 255, 5}), r.IpdRaw());

    r.SetDq({0, 10, 20, 93});
    // Qualities are stored as Phred+33 text, so 93 becomes '~'.
    EXPECT_EQ("!+5~", r.Impl().TagValue("dq").GetString());
    EXPECT_EQ((QualityList{0, 10, 20, 93}), r.Dq());

    // setting a tag again replaces it
    r.SetHoleNumber(5).SetHoleNumber(6);
    EXPECT_EQ(6, r.HoleNumber());
    // Counting zm entries shows the second set replaced the first instead of adding a duplicate.
    size_t count = 0;
    for (const auto& entry : r.Impl().Tags())
        count += entry.first == "zm";
    EXPECT_EQ(1u, count);
}

TEST(BamRecordTags, ApiRecordWrittenByHtslibReadsBackInSamtools)
{
    BamHeader header{RecordTest::Header()};
    BamRecord r{header};
    r.Impl().SetSequenceAndQualities(std::string{"ACGT"}, std::string{});
    r.SetReadGroupId("a0000001").SetHoleNumber(42).SetQueryStart(100);

    const std::string bam = ::testing::TempDir() + "api_record.bam";
    {
        samFile* out = sam_open(bam.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        sam_hdr_t* hdr = sam_hdr_parse(RecordTest::Header().size(), RecordTest::Header().c_str());
        ASSERT_EQ(0, sam_hdr_write(out, hdr));
        ASSERT_GE(sam_write1(out, hdr, r.Impl().RawData().get()), 0);
        sam_hdr_destroy(hdr);
        ASSERT_EQ(0, sam_close(out));
    }
    FILE* pipe = popen(("samtools view " + bam).c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        text.append(buf, n);
    ASSERT_EQ(0, pclose(pipe));
    // The query end was never set, so the generated name ends in '?'.
    EXPECT_EQ("m1/42/100_?", RecordTest::SamField(text, 0));
    EXPECT_NE(std::string::npos, text.find("\tqs:i:100"));
    EXPECT_NE(std::string::npos, text.find("\tzm:i:42"));
    EXPECT_NE(std::string::npos, text.find("\tRG:Z:a0000001"));
}
