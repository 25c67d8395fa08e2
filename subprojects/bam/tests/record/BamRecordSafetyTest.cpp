// Records with damaged tag blocks, as a hostile BAM file can deliver them:
// every tag operation must fail with an error and stay inside the record's
// data. Also run in the AddressSanitizer build, with each record's data
// block cut to its exact size so that any overread is caught.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <htslib/sam.h>

#include "support/TestSupport.h"
#include "quorin/bam/record/BamRecordImpl.h"
#include "quorin/bam/record/TagCodec.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Shrinks the record's data block to exactly its used length, so that a
// read past the end is a heap overflow rather than a read of spare capacity.
void ShrinkToFit(BamRecordImpl& r)
{
    bam1_t* b = r.RawData().get();
    auto* exact = static_cast<uint8_t*>(std::malloc(b->l_data));
    std::memcpy(exact, b->data, b->l_data);
    std::free(b->data);
    b->data = exact;
    b->m_data = static_cast<uint32_t>(b->l_data);
}

BamRecordImpl RecordWithTags()
{
    BamRecordImpl r;
    r.SetName("m/1/0_4").SetSequenceAndQualities("ACGT", "IIII").SetCigar("4=");
    TagMap m;
    m["RG"] = Tag{"abcd1234"};
    m["ip"] = Tag{std::vector<uint8_t>{1, 2, 3, 4}};
    m["sn"] = Tag{std::vector<float>{1, 2, 3, 4}};
    m["zm"] = Tag{int32_t{42}};
    m["cx"] = Tag(uint8_t{'C'}, TagTextForm::AS_CHAR);
    m["qs"] = Tag{uint16_t{0}};
    r.SetTags(m);
    return r;
}

}  // namespace

TEST(BamRecordSafety, EveryTruncatedTagBlockIsAnError)
{
    const BamRecordImpl full = RecordWithTags();
    const bam1_t* fb = full.RawData().get();
    const std::size_t tagStart = static_cast<std::size_t>(bam_get_aux(fb) - fb->data);
    const std::size_t tagLength = static_cast<std::size_t>(fb->l_data) - tagStart;

    std::vector<bool> boundary(tagLength + 1, false);
    boundary[0] = true;
    std::size_t offset = 0;
    for (const auto& e : full.Tags()) {
        offset += 3 + TagCodec::EncodeValue(e.second).size();
        boundary[offset] = true;
    }
    ASSERT_EQ(tagLength, offset);

    for (std::size_t n = 0; n < tagLength; ++n) {
        BamRecordImpl r{full};
        r.RawData()->l_data = static_cast<int>(tagStart + n);
        ShrinkToFit(r);
        if (boundary[n]) {
            EXPECT_NO_THROW(r.RebuildTagOffsets()) << n;
            EXPECT_NO_THROW(r.Tags()) << n;
        } else {
            EXPECT_THROW(r.RebuildTagOffsets(), std::runtime_error) << n;
            EXPECT_THROW(r.Tags(), std::runtime_error) << n;
            // Whatever the partial offset map holds, reading through it
            // stays in bounds.
            for (const char* name : {"RG", "cx", "ip", "qs", "sn", "zm"}) {
                try {
                    r.TagValue(name);
                } catch (const std::runtime_error&) {
                }
            }
        }
    }
}

TEST(BamRecordSafety, FieldLengthsBeyondTheDataAreAnError)
{
    BamRecordImpl r = RecordWithTags();
    r.RawData()->core.l_qseq = 1000;  // claims more bases than the data holds
    ShrinkToFit(r);
    EXPECT_THROW(r.Sequence(), std::runtime_error);
    EXPECT_THROW(r.Qualities(), std::runtime_error);
    EXPECT_THROW(r.Tags(), std::runtime_error);
    EXPECT_THROW(r.RebuildTagOffsets(), std::runtime_error);
    EXPECT_THROW(r.SetName("x"), std::runtime_error);
    r.RawData()->core.l_qseq = 4;
    r.RawData()->core.n_cigar = 1u << 30;
    EXPECT_THROW(r.GetCigar(), std::runtime_error);
}

// An array whose count claims far more elements than the record holds: htslib
// writes and reads such a record without complaint; we must not.
TEST(BamRecordSafety, ArrayCountBeyondTheRecordFromAFile)
{
    BamRecordImpl r;
    r.SetName("m/1/0_2").SetSequenceAndQualities("AC", "II");
    r.AddTag("RG", Tag{"grp"});
    const uint8_t hostile[] = {'S', 0x00, 0x00, 0x00, 0x40, 1, 0, 2, 0};  // 2^30 uint16 claimed, 2 present
    ASSERT_EQ(0, bam_aux_append(r.RawData().get(), "ip", 'B', sizeof hostile, hostile));
    const int32_t zm = 9;
    ASSERT_EQ(0, bam_aux_append(r.RawData().get(), "zm", 'i', 4, reinterpret_cast<const uint8_t*>(&zm)));

    const std::string path = ::testing::TempDir() + "hostile-array-" + std::to_string(getpid()) + ".bam";
    {
        samFile* out = sam_open(path.c_str(), "wb");
        sam_hdr_t* h = sam_hdr_parse(0, "");
        ASSERT_EQ(0, sam_hdr_write(out, h));
        ASSERT_GE(sam_write1(out, h, r.RawData().get()), 0);
        sam_hdr_destroy(h);
        ASSERT_EQ(0, sam_close(out));
    }
    BamRecordImpl read;
    {
        samFile* in = sam_open(path.c_str(), "rb");
        sam_hdr_t* h = sam_hdr_read(in);
        ASSERT_GE(sam_read1(in, h, read.RawData().get()), 0) << "htslib refused the record";
        sam_hdr_destroy(h);
        sam_close(in);
        std::remove(path.c_str());
    }
    ShrinkToFit(read);
    EXPECT_EQ("corrupt tag block: array of tag 'ip' claims 1073741824 elements, but only 11 bytes remain",
              RuntimeMessage([&] { read.RebuildTagOffsets(); }));
    EXPECT_THROW(read.Tags(), std::runtime_error);
    // The tag before the damage still reads; the damaged one is an error.
    EXPECT_EQ("grp", read.TagValue("RG").GetString());
    EXPECT_THROW(read.TagValue("ip"), std::runtime_error);
    EXPECT_FALSE(read.HasTag("zm"));
    EXPECT_THROW(read.RemoveTag("ip"), std::runtime_error);
}

TEST(BamRecordSafety, UnknownTypeInTheBlock)
{
    BamRecordImpl r;
    r.AddTag("aa", Tag{int32_t{1}});
    const uint8_t d[] = {0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(0, bam_aux_append(r.RawData().get(), "dd", 'd', sizeof d, d));
    EXPECT_EQ("unsupported tag-type encountered: d", RuntimeMessage([&] { r.RebuildTagOffsets(); }));
    EXPECT_EQ(1, r.TagValue("aa").AsInt32());
}
