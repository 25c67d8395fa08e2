/*
 * Tests BamRecordImpl, which holds an htslib bam1_t, against its raw byte layout: name padding,
 * sequence packing, qualities, CIGAR storage with the CG placeholder for long CIGARs, tag editing,
 * copies, moves and flag setters. Tests inspect RawData() through htslib macros such as
 * bam_get_aux. Where both should agree, they compare results with htslib's own parser and tag
 * functions. LongCigarFlag changes the global HtslibHandlesLongCigar only within one test's scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <htslib/sam.h>

#include "support/TestSupport.h"
#include "quorin/bam/record/BamRecordImpl.h"
#include "record/HtslibVersion.h"
#include "quorin/bam/record/TagCodec.h"

using namespace Quorin::BAM;
using BamTest::RuntimeMessage;

namespace {

// Both SetCigar and GetCigar report this text, so a packed 'M' is refused both when written and
// when read.
const char* const kMatchRefusal =
    "CIGAR operation 'M' is not allowed in Quorin BAM files. Use 'X/=' instead.";

// The raw tag block bytes of a record.
std::vector<uint8_t> TagBytes(const BamRecordImpl& r)
{
    const bam1_t* b = r.RawData().get();
    const uint8_t* aux = bam_get_aux(b);
    const uint8_t* end = b->data + b->l_data;
    return std::vector<uint8_t>(aux, end);
}

// Sets the long-CIGAR flag for one test and restores it afterwards.
struct LongCigarFlag
{
    // Restoring in the destructor holds even when an ASSERT leaves the test early, so later tests
    // see the saved setting.
    explicit LongCigarFlag(bool value) : saved{HtslibHandlesLongCigar} { HtslibHandlesLongCigar = value; }
    ~LongCigarFlag() { HtslibHandlesLongCigar = saved; }
    bool saved;
};

}  // namespace

TEST(BamRecordImpl, FreshRecord)
{
    const BamRecordImpl r;
    const bam1_t* b = r.RawData().get();
    EXPECT_EQ("", r.Name());
    EXPECT_EQ("", r.Sequence());
    EXPECT_TRUE(r.Qualities().empty());
    EXPECT_TRUE(r.GetCigar().empty());
    EXPECT_TRUE(r.Tags().empty());
    EXPECT_EQ(0x4, r.Flag());
    EXPECT_FALSE(r.IsMapped());
    EXPECT_EQ(255, r.MapQuality());
    EXPECT_EQ(-1, r.ReferenceId());
    EXPECT_EQ(-1, r.Position());
    EXPECT_EQ(-1, r.MateReferenceId());
    EXPECT_EQ(-1, r.MatePosition());
    EXPECT_EQ(0, r.InsertSize());
    EXPECT_EQ(0, r.Bin());
    // An empty name still takes 4 bytes, its NUL plus 3 padding NULs, which is all of l_data; the
    // buffer starts with 2048 bytes reserved.
    EXPECT_EQ(4, b->l_data);
    EXPECT_EQ(4, b->core.l_qname);
    EXPECT_EQ(3, b->core.l_extranul);
    EXPECT_EQ(2048u, b->m_data);
}

TEST(BamRecordImpl, NamesAndExtraNuls)
{
    BamRecordImpl r;
    const bam1_t* b = r.RawData().get();
    const std::vector<std::tuple<std::string, int, int>> cases = {
        {"abc", 8, 4}, {"ab", 4, 1}, {"", 4, 3}, {"movie/1/0_10", 16, 3}, {std::string(250, 'n'), 252, 1}};
    r.SetSequenceAndQualities("ACGT", "!!#+");
    r.SetCigar("4=");
    r.AddTag("zm", Tag{int32_t{7}});
    for (const auto& c : cases) {
        r.SetName(std::get<0>(c));
        EXPECT_EQ(std::get<0>(c), r.Name());
        EXPECT_EQ(std::get<1>(c), b->core.l_qname);
        EXPECT_EQ(std::get<2>(c), b->core.l_extranul);
        EXPECT_EQ(std::get<0>(c), bam_get_qname(b));
        // Everything behind the name moved along.
        EXPECT_EQ("ACGT", r.Sequence());
        EXPECT_EQ("4=", r.GetCigar().ToText());
        EXPECT_EQ(7, r.TagValue("zm").AsInt32());
    }
    // A 251-character name is refused with invalid_argument, and the 250-character name stays.
    EXPECT_THROW(r.SetName(std::string(251, 'n')), std::invalid_argument);
    EXPECT_EQ(std::string(250, 'n'), r.Name());
}

TEST(BamRecordImpl, SequenceAndQualities)
{
    BamRecordImpl r;
    const bam1_t* b = r.RawData().get();
    // Empty QUAL stores 0xFF for every base, the SAM marker for missing qualities, and reads back
    // as an empty list.
    r.SetSequenceAndQualities("ACGT", "");
    EXPECT_EQ("ACGT", r.Sequence());
    EXPECT_TRUE(r.Qualities().empty());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0xFF, bam_get_qual(b)[i]);

    r.SetSequenceAndQualities("ACGT", "!!#+");
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 2, 10}), r.Qualities());
    bam_get_qual(b)[1] = 120;
    // A raw quality byte above 93 reads back capped at 93.
    EXPECT_EQ(93, r.Qualities()[1]);

    EXPECT_EQ("If QUAL provided, must be of the same length as SEQ",
              RuntimeMessage([&] { r.SetSequenceAndQualities("ACGT", "!!!"); }));
    EXPECT_EQ("ACGT", r.Sequence());

    // Odd length: the last low nibble is 0. Lower case packs as upper case;
    // 'U' and other letters pack as 15 ('N').
    r.SetSequenceAndQualities("acgTu");
    EXPECT_EQ("ACGTN", r.Sequence());
    // Bases pack two per byte with the first in the high nibble, so the fifth base 'u' is code 15
    // in byte 2, and the unused low nibble is 0.
    EXPECT_EQ(0xF0, bam_get_seq(b)[2]);
    EXPECT_EQ(5, r.SequenceLength());
    r.SetSequenceAndQualities("=ACMGRSVTWYHKDBN");
    EXPECT_EQ("=ACMGRSVTWYHKDBN", r.Sequence());

    const char packed[] = {0x12, 0x48};  // A C G T
    r.SetPackedSequenceAndQualities(packed, 4, "IIII");
    EXPECT_EQ("ACGT", r.Sequence());
    EXPECT_EQ((std::vector<uint8_t>{40, 40, 40, 40}), r.Qualities());
}

// Packing against htslib's own SAM parser on random sequences.
TEST(BamRecordImpl, PackingMatchesHtslib)
{
    sam_hdr_t* h = sam_hdr_parse(0, "");
    bam1_t* ref = bam_init1();
    std::srand(7);
    for (int round = 0; round < 200; ++round) {
        std::string seq, qual;
        // Seed 7 makes the rounds repeatable; lengths run from 1 to 40, and qualities from 33 to
        // 92, that is Phred 0 to 59, with mixed case and ambiguity codes.
        const int len = 1 + std::rand() % 40;
        for (int i = 0; i < len; ++i) {
            seq += "ACGTNacgtRYKM="[std::rand() % 14];
            qual += static_cast<char>(33 + std::rand() % 60);
        }
        std::string line = "r\t4\t*\t0\t255\t*\t*\t0\t0\t" + seq + "\t" + qual;
        kstring_t ks{line.size(), line.size() + 1, &line[0]};
        ASSERT_GE(sam_parse1(&ks, h, ref), 0);
        BamRecordImpl r;
        r.SetName("r");
        r.SetSequenceAndQualities(seq, qual);
        const bam1_t* b = r.RawData().get();
        ASSERT_EQ(ref->l_data, b->l_data);
        EXPECT_EQ(0, std::memcmp(ref->data, b->data, ref->l_data)) << seq;
    }
    bam_destroy1(ref);
    sam_hdr_destroy(h);
}

TEST(BamRecordImpl, CigarStorage)
{
    BamRecordImpl r;
    r.SetSequenceAndQualities("ACGTACGT");
    r.AddTag("RG", Tag{"grp"});
    // The CIGAR lies between the name and SEQ, so setting it after SEQ and RG shifts both, as the
    // checks just below confirm.
    r.SetCigar("2S4=1X1I");
    EXPECT_EQ("2S4=1X1I", r.GetCigar().ToText());
    EXPECT_EQ(4u, r.NumCigarOperations());
    EXPECT_EQ("ACGTACGT", r.Sequence());
    EXPECT_EQ("grp", r.TagValue("RG").GetString());
    EXPECT_EQ(8, bam_cigar2qlen(r.RawData()->core.n_cigar, bam_get_cigar(r.RawData().get())));

    EXPECT_EQ(kMatchRefusal, RuntimeMessage([&] { r.SetCigar("3M"); }));
    // Text that does not parse throws invalid_argument, while a parsed CIGAR the BAM encoding
    // cannot hold throws runtime_error.
    EXPECT_THROW(r.SetCigar("=3"), std::invalid_argument);
    EXPECT_THROW(r.SetCigar(Cigar::Parse("4B2?")), std::runtime_error);   // INVALID kind
    // BAM packs each length above a 4-bit operation code in 32 bits, leaving 28 bits, so 2^28 is
    // refused and 2^28-1 is stored; the failed calls leave the earlier CIGAR in place.
    EXPECT_THROW(r.SetCigar(Cigar::Parse("268435456=")), std::runtime_error);  // 2^28
    EXPECT_EQ("2S4=1X1I", r.GetCigar().ToText());
    r.SetCigar("268435455=");
    EXPECT_EQ("268435455=", r.GetCigar().ToText());
    r.SetCigar(Cigar{});
    EXPECT_TRUE(r.GetCigar().empty());
    EXPECT_EQ("grp", r.TagValue("RG").GetString());

    // A packed 'M' from a file is refused on reading.
    r.SetCigar("4=");
    // (4 << 4) | BAM_CMATCH is a packed 4M written straight into the record, past SetCigar's
    // check.
    bam_get_cigar(r.RawData().get())[0] = (4u << 4) | BAM_CMATCH;
    EXPECT_EQ(kMatchRefusal, RuntimeMessage([&] { r.GetCigar(); }));
}

TEST(BamRecordImpl, LongCigarPlaceholderForOldHtslib)
{
    // Under the old-htslib setting the core stores at most 65535 operations; one more switches to
    // the CG form.
    const LongCigarFlag oldHtslib{false};
    BamRecordImpl r;
    r.SetSequenceAndQualities(std::string(65536, 'A'));
    Cigar shortOne(65535, CigarOperation{CigarOpKind::EQUAL, 1});
    r.SetCigar(shortOne);
    EXPECT_EQ(65535u, r.NumCigarOperations());
    EXPECT_FALSE(r.HasTag("CG"));

    Cigar longOne;
    for (int i = 0; i < 65536; ++i)
        longOne.emplace_back(i % 2 ? CigarOpKind::EQUAL : CigarOpKind::DIFF, 1);
    // Alternating X and = keeps 65536 separate operations, and the closing 3-base deletion raises
    // the reference span to 65538.
    longOne.back() = CigarOperation{CigarOpKind::DEL, 3};
    r.SetCigar(longOne);
    // Past the limit the core holds a two-operation placeholder, and CG holds all 65536 operations
    // as uint32 values.
    EXPECT_EQ(2u, r.NumCigarOperations());
    ASSERT_TRUE(r.HasTag("CG"));
    EXPECT_EQ(65536u, r.TagValue("CG").GetUInt32Array().size());

    // Unplaced: the placeholder itself (reference span 65535 + 3).
    EXPECT_EQ("65536S65538N", r.GetCigar().ToText());
    r.SetReferenceId(0).SetPosition(10);
    // Once the record is placed, GetCigar rebuilds the full CIGAR from CG.
    EXPECT_EQ(longOne, r.GetCigar());

    // Setting it again edits "CG"; a short CIGAR removes it.
    r.SetCigar(longOne);
    EXPECT_EQ(longOne, r.GetCigar());
    r.SetCigar("65536=");
    // A one-operation CIGAR fits the core, so CG is removed.
    EXPECT_FALSE(r.HasTag("CG"));
    EXPECT_EQ("65536=", r.GetCigar().ToText());
}

TEST(BamRecordImpl, LongCigarStoredDirectlyWithNewHtslib)
{
    const LongCigarFlag newHtslib{true};
    BamRecordImpl r;
    r.SetSequenceAndQualities(std::string(70000, 'A'));
    // With the new-htslib setting, 70000 operations go straight into the core without CG.
    const Cigar longOne(70000, CigarOperation{CigarOpKind::EQUAL, 1});
    r.SetCigar(longOne);
    EXPECT_EQ(70000u, r.NumCigarOperations());
    EXPECT_FALSE(r.HasTag("CG"));
    EXPECT_EQ(longOne, r.GetCigar());
}

TEST(BamRecordImpl, TagOperations)
{
    BamRecordImpl r;
    r.SetName("q").SetSequenceAndQualities("ACG");
    EXPECT_TRUE(r.AddTag("aa", Tag{int32_t{1}}));
    EXPECT_TRUE(r.AddTag(StandardTag::ZM, Tag{int32_t{2}}));
    // AS_CHAR stores the uint8 as a character field, and TagValue returns it in the same form.
    EXPECT_TRUE(r.AddTag("cc", Tag{uint8_t{'x'}}, TagTextForm::AS_CHAR));

    // Names must be exactly two characters: wrong lengths are never found, and add, edit and
    // remove all report false for them.
    EXPECT_FALSE(r.HasTag("a"));
    EXPECT_FALSE(r.HasTag("aaa"));
    EXPECT_TRUE(r.TagValue("a").IsEmpty());
    EXPECT_TRUE(r.TagValue("aaa").IsEmpty());
    EXPECT_TRUE(r.TagValue("dd").IsEmpty());
    EXPECT_FALSE(r.AddTag("aaa", Tag{int32_t{1}}));
    EXPECT_FALSE(r.EditTag("a", Tag{int32_t{1}}));
    EXPECT_FALSE(r.RemoveTag("aaa"));

    // Adding a name that already exists returns false and keeps the first value; editing an absent
    // name returns false and adds nothing.
    EXPECT_FALSE(r.AddTag("aa", Tag{int32_t{9}}));
    EXPECT_EQ(1, r.TagValue("aa").AsInt32());
    EXPECT_FALSE(r.EditTag("dd", Tag{int32_t{9}}));
    EXPECT_FALSE(r.HasTag("dd"));
    EXPECT_EQ(Tag(uint8_t{'x'}, TagTextForm::AS_CHAR), r.TagValue("cc"));

    // Editing the first tag moves it to the end.
    EXPECT_TRUE(r.EditTag("aa", Tag{"edited"}));
    const auto bytes = TagBytes(r);
    EXPECT_EQ('z', bytes[0]);
    // 'zm' now leads, and the block ends with 'aa', type 'Z', the text and its NUL; the literal's
    // own terminator supplies that NUL, making 10 bytes.
    EXPECT_EQ(0, std::memcmp(&bytes[bytes.size() - 10], "aaZedited", 10));
    const TagMap all = r.Tags();
    EXPECT_EQ(3u, all.size());
    EXPECT_EQ("edited", r.TagValue("aa").GetString());
    EXPECT_EQ(2, r.TagValue(StandardTag::ZM).AsInt32());
    EXPECT_EQ('x', r.TagValue("cc").AsUInt8());

    // Removal closes the gap, so the other tags, SEQ and name stay readable, and a second removal
    // returns false.
    EXPECT_TRUE(r.RemoveTag("zm"));
    EXPECT_FALSE(r.HasTag(StandardTag::ZM));
    EXPECT_FALSE(r.RemoveTag("zm"));
    EXPECT_EQ("edited", r.TagValue("aa").GetString());
    EXPECT_EQ('x', r.TagValue("cc").AsUInt8());
    EXPECT_EQ("ACG", r.Sequence());
    EXPECT_EQ("q", r.Name());
}

TEST(BamRecordImpl, FailedEncodingChangesNothing)
{
    BamRecordImpl r;
    r.AddTag("aa", Tag{int32_t{1}});
    r.AddTag("bb", Tag{int32_t{2}});
    const auto before = TagBytes(r);

    // AddTag: value refusal surfaces before the type code's.
    EXPECT_EQ("not valid ASCII", RuntimeMessage([&] { r.AddTag("cc", Tag(uint8_t{20}, TagTextForm::AS_CHAR)); }));
    EXPECT_EQ("unsupported tag-type encountered: 0", RuntimeMessage([&] { r.AddTag("cc", Tag{}); }));
    // 127 passes the value encoder but not the type code.
    EXPECT_EQ("invalid integer value for ASCII char, value: 127",
              RuntimeMessage([&] { r.AddTag("cc", Tag{uint8_t{127}}, TagTextForm::AS_CHAR); }));
    EXPECT_EQ(before, TagBytes(r));

    EXPECT_THROW(r.EditTag("aa", Tag{}), std::runtime_error);
    // A string with an embedded NUL is refused, since a Z field ends at its first NUL.
    EXPECT_THROW(r.EditTag("aa", Tag{std::string("x\0y", 3)}), std::runtime_error);
    EXPECT_EQ(before, TagBytes(r));
    EXPECT_EQ(1, r.TagValue("aa").AsInt32());

    // A three-character name makes the whole replacement fail, leaving the old block unchanged
    // byte for byte.
    EXPECT_THROW(r.SetTags({{"abc", Tag{int32_t{1}}}}), std::runtime_error);
    EXPECT_EQ(before, TagBytes(r));
}

TEST(BamRecordImpl, SetTagsReplacesTheBlock)
{
    BamRecordImpl r;
    r.SetSequenceAndQualities("AC", "II");
    r.AddTag("xx", Tag{int32_t{1}});
    TagMap m;
    m["RG"] = Tag{"grp"};
    m["ip"] = Tag{std::vector<uint8_t>{1, 2}};
    r.SetTags(m);
    EXPECT_EQ(m, r.Tags());
    EXPECT_FALSE(r.HasTag("xx"));
    // The stored block is exactly TagCodec::EncodeBlock of the same map.
    EXPECT_EQ(TagCodec::EncodeBlock(m), TagBytes(r));
    // Offsets survive later changes of the fields in front of the tags.
    r.SetName("a-much-longer-name").SetCigar("2=").SetSequenceAndQualities("ACGTACGT");
    EXPECT_EQ("grp", r.TagValue("RG").GetString());
    EXPECT_EQ((std::vector<uint8_t>{1, 2}), r.TagValue("ip").GetUInt8Array());
    r.SetTags({});
    EXPECT_TRUE(r.Tags().empty());
    EXPECT_FALSE(r.HasTag("RG"));
}

TEST(BamRecordImpl, CopiesAndMoves)
{
    BamRecordImpl a;
    a.SetName("a").SetSequenceAndQualities("ACGT", "IIII");
    a.AddTag("zm", Tag{int32_t{5}});

    BamRecordImpl copy{a};
    // A copy holds a separate bam1_t, so edits to it leave the source as it was.
    EXPECT_NE(a.RawData().get(), copy.RawData().get());
    copy.SetName("changed");
    copy.EditTag("zm", Tag{int32_t{6}});
    EXPECT_EQ("a", a.Name());
    EXPECT_EQ(5, a.TagValue("zm").AsInt32());

    BamRecordImpl assigned;
    assigned = a;
    EXPECT_EQ("ACGT", assigned.Sequence());
    EXPECT_EQ(5, assigned.TagValue("zm").AsInt32());
    const BamRecordImpl& alias = assigned;
    assigned = alias;  // assigned to itself, as through an alias
    EXPECT_EQ("a", assigned.Name());

    const bam1_t* raw = a.RawData().get();
    BamRecordImpl moved{std::move(a)};
    EXPECT_EQ(raw, moved.RawData().get());
    // Moving hands over the bam1_t pointer itself and leaves the source's RawData null; the
    // assignment below gives it data again.
    EXPECT_EQ(nullptr, a.RawData());
    a = copy;  // a moved-from record may be assigned to
    EXPECT_EQ("changed", a.Name());
    BamRecordImpl target;
    target = std::move(moved);
    EXPECT_EQ(raw, target.RawData().get());
    EXPECT_EQ(5, target.TagValue("zm").AsInt32());
}

TEST(BamRecordImpl, CoreFieldSetters)
{
    BamRecordImpl r;
    r.SetReferenceId(3).SetPosition(100).SetMapQuality(60).SetMateReferenceId(4).SetMatePosition(7)
        .SetInsertSize(-50).SetBin(4681);
    r.SetMapped(true).SetReverseStrand(true);
    EXPECT_EQ(3, r.ReferenceId());
    EXPECT_EQ(100, r.Position());
    EXPECT_EQ(60, r.MapQuality());
    EXPECT_EQ(4, r.MateReferenceId());
    EXPECT_EQ(7, r.MatePosition());
    EXPECT_EQ(-50, r.InsertSize());
    EXPECT_EQ(4681, r.Bin());
    EXPECT_TRUE(r.IsMapped());
    EXPECT_TRUE(r.IsReverseStrand());
    // SetMapped(true) cleared 0x4 and SetReverseStrand set 0x10, so only 0x10 remains.
    EXPECT_EQ(0x10, r.Flag());
    // SetFlag replaces every bit, so 0x4 unmaps the record and the earlier 0x10 is gone.
    r.SetFlag(0x4 | 0x200);
    EXPECT_FALSE(r.IsMapped());
    EXPECT_FALSE(r.IsReverseStrand());
}

TEST(BamRecordImpl, RemovingADuplicatedNameRemovesItsFirstField)
{
    // Files may repeat a tag name; removal takes the first field, as htslib's
    // own lookup and delete do, so the later value stays readable.
    BamRecordImpl r;
    r.AddTag("aa", Tag{int32_t{7}});
    bam1_t* b = r.RawData().get();
    const int32_t one = 1;
    const int32_t two = 2;
    // bam_aux_append writes to the raw record directly, outside the class, and returns 0 on
    // success.
    ASSERT_EQ(0, bam_aux_append(b, "XY", 'i', 4, reinterpret_cast<const uint8_t*>(&one)));
    ASSERT_EQ(0, bam_aux_append(b, "XY", 'i', 4, reinterpret_cast<const uint8_t*>(&two)));
    // Offsets are rebuilt after the raw appends, before the record is copied or searched, so the
    // two XY fields are seen.
    r.RebuildTagOffsets();

    BamRecordImpl viaHtslib{r};
    bam1_t* h = viaHtslib.RawData().get();
    // htslib finds and deletes the first XY field, giving the bytes that RemoveTag must match.
    ASSERT_EQ(0, bam_aux_del(h, bam_aux_get(h, "XY")));

    EXPECT_TRUE(r.RemoveTag("XY"));
    EXPECT_EQ(TagBytes(viaHtslib), TagBytes(r));
    EXPECT_TRUE(r.HasTag("XY"));
    EXPECT_EQ(2, r.TagValue("XY").AsInt32());
    EXPECT_EQ(7, r.TagValue("aa").AsInt32());
}
