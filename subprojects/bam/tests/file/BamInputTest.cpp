/*
 * Tests BamInput, which opens a BAM file, checks it, and keeps its header, first-record offset and
 * index file names. WriteBam uses htslib to write a small BAM with a given header and one unmapped
 * record, and OpenError turns a failing constructor into its error text. The tests cover header
 * and reference lookups, the errors for files that are not intact BAM, copying and moving, the
 * .qri and .bai index helpers, reading standard input, and damaged files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <htslib/bgzf.h>
#include <htslib/sam.h>
#include <unistd.h>

#include "support/HeaderTestSupport.h"
#include "quorin/bam/file/BamInput.h"

using namespace Quorin::BAM;

namespace {

// The qr tag on @HD marks a Quorin BAM at version 3.0.5; chr2's length checks that 4294967295
// comes back unchanged as an unsigned value, and the read group's PU supplies the movie name.
const char* const QuorinHeader =
    "@HD\tVN:1.6\tSO:coordinate\tqr:3.0.5\n"
    "@SQ\tSN:chr1\tLN:1000\n"
    "@SQ\tSN:chr2\tLN:4294967295\n"
    "@RG\tID:rg\tDS:READTYPE=CCS\tPU:movie\n";

// Writes a BAM file with one unmapped record named "read1".
void WriteBam(const std::string& path, const std::string& headerText)
{
    samFile* out = sam_open(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    // The header text is parsed into htslib's header struct, which is written before any record.
    bam_hdr_t* header = sam_hdr_parse(headerText.size(), headerText.c_str());
    ASSERT_NE(nullptr, header);
    ASSERT_EQ(0, sam_hdr_write(out, header));
    bam1_t* record = bam_init1();
    kstring_t line = {0, 0, nullptr};
    // SAM line for an unmapped record (flag 4) with no reference, position 0 and sequence ACGT;
    // sam_parse1 converts it against the header.
    kputs("read1\t4\t*\t0\t255\t*\t*\t0\t0\tACGT\t*", &line);
    ASSERT_EQ(0, sam_parse1(&line, header, record));
    ASSERT_GE(sam_write1(out, header, record), 0);
    // kputs allocated line.s with malloc, so free releases it.
    free(line.s);
    bam_destroy1(record);
    bam_hdr_destroy(header);
    // sam_close flushes the last data and appends the BGZF end-of-file block that HasEofBlock
    // looks for.
    ASSERT_EQ(0, sam_close(out));
}

std::string OpenError(const std::string& path)
{
    // Builds a BamInput only to see whether it throws; the result is the message, or "no error"
    // when construction succeeds.
    return RuntimeErrorText([&] { BamInput{path}; });
}

}  // namespace

TEST(BamInput, OpensAndRemembersHeaderAndFirstRecord)
{
    const ScratchDirectory dir;
    const std::string path = dir / "a.bam";
    WriteBam(path, QuorinHeader);

    const BamInput input{path};
    EXPECT_EQ(path, input.Filename());
    EXPECT_TRUE(input.IsQuorinBam());
    EXPECT_EQ("movie", input.Header().ReadGroup("rg").MovieName());
    EXPECT_TRUE(input.HasEofBlock());

    // The first-record offset points at the record.
    BGZF* in = bgzf_open(path.c_str(), "r");
    ASSERT_NE(nullptr, in);
    // FirstRecordOffset is a BGZF virtual offset, so bgzf_seek goes straight to the first record
    // past the header.
    ASSERT_EQ(0, bgzf_seek(in, input.FirstRecordOffset(), SEEK_SET));
    bam1_t* record = bam_init1();
    ASSERT_GE(bam_read1(in, record), 0);
    EXPECT_STREQ("read1", bam_get_qname(record));
    bam_destroy1(record);
    bgzf_close(in);

    EXPECT_TRUE(input.HasReference("chr2"));
    EXPECT_FALSE(input.HasReference("chr3"));
    EXPECT_EQ(1, input.ReferenceId("chr2"));
    EXPECT_EQ("chr1", input.ReferenceName(0));
    EXPECT_EQ(1000u, input.ReferenceLength("chr1"));
    EXPECT_EQ(4294967295u, input.ReferenceLength(1));
    // Indices 2 and -1 are out of range and throw out_of_range, while an unknown name throws
    // runtime_error from ReferenceId but gives false from HasReference.
    EXPECT_THROW(input.ReferenceName(2), std::out_of_range);
    EXPECT_THROW(input.ReferenceLength(-1), std::out_of_range);
    EXPECT_THROW(input.ReferenceId("chr3"), std::runtime_error);
}

TEST(BamInput, HeaderWithoutQrIsNoQuorinBam)
{
    const ScratchDirectory dir;
    WriteBam(dir / "plain.bam", "@HD\tVN:1.6\n@SQ\tSN:c\tLN:5\n");
    EXPECT_FALSE(BamInput{dir / "plain.bam"}.IsQuorinBam());
}

TEST(BamInput, RefusesFilesThatAreNotIntactBam)
{
    const ScratchDirectory dir;
    const std::string good = dir / "good.bam";
    WriteBam(good, QuorinHeader);

    const std::string bytes = BamTest::ReadFileBytes(good);
    const std::string truncated = dir / "truncated.bam";
    // The final 28 bytes are the BGZF end-of-file block; without them the open fails with the path
    // and a trailing newline in the message.
    BamTest::WriteFileBytes(truncated, bytes.substr(0, bytes.size() - 28));
    EXPECT_EQ(truncated + " : is missing EOF block\n", OpenError(truncated));

    const std::string sam = dir / "text.bam";
    // Plain SAM text under a .bam name is refused as an unknown format.
    BamTest::WriteFileBytes(sam, std::string{QuorinHeader} + "r\t4\t*\t0\t255\t*\t*\t0\t0\tA\t*\n");
    EXPECT_EQ("expected BAM, unknown format", OpenError(sam));

    const std::string missing = dir / "missing.bam";
    EXPECT_EQ("could not open BAM file: " + missing, OpenError(missing));

    const std::string old = dir / "old.bam";
    // 3.0.0 is below the minimum of 3.0.1, so the file is refused with both versions in the
    // message.
    WriteBam(old, "@HD\tVN:1.6\tqr:3.0.0\n");
    EXPECT_EQ("invalid Quorin BAM version number (3.0.0) is older than the minimum supported version (3.0.1)",
              OpenError(old));

    BamTest::WriteFileBytes(dir / "empty.bam", "");
    // Only some error is required here; its text is not fixed.
    EXPECT_NE("no error", OpenError(dir / "empty.bam"));
}

TEST(BamInput, CopiesReopenTheFileAndMovesEmptyTheSource)
{
    const ScratchDirectory dir;
    const std::string path = dir / "a.bam";
    WriteBam(path, QuorinHeader);

    BamInput input{path};
    BamInput copy = input;
    EXPECT_EQ(input.FirstRecordOffset(), copy.FirstRecordOffset());
    EXPECT_EQ(input.Header().ToSamText(), copy.Header().ToSamText());
    // The copy's header answers read-group lookups on its own.
    copy.Header().ReadGroup("rg");
    const BamInput& alias = copy;
    // Assigning through a const reference to the same object must keep the filename.
    copy = alias;  // assigned to itself, as through an alias
    EXPECT_EQ(path, copy.Filename());

    BamInput moved = std::move(input);
    EXPECT_EQ(path, moved.Filename());
    // A moved-from input throws logic_error when used, and assigning to it makes it usable again.
    EXPECT_THROW(input.Filename(), std::logic_error);
    input = moved;
    EXPECT_EQ(path, input.Filename());

    // After the file is removed, copying fails with the open error, which shows that a copy
    // reopens the file.
    ASSERT_EQ(0, unlink(path.c_str()));
    try {
        BamInput again{moved};
        FAIL() << "a deleted file was copied";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ("could not open BAM file: " + path, std::string{e.what()});
    }
}

TEST(BamInput, NamesAndChecksItsIndexFiles)
{
    const ScratchDirectory dir;
    const std::string path = dir / "a.bam";
    WriteBam(path, QuorinHeader);
    const BamInput input{path};

    EXPECT_EQ(path + ".qri", input.QriFilename());
    EXPECT_EQ(path + ".bai", input.BaiFilename());
    EXPECT_FALSE(input.QriFileExists());
    EXPECT_FALSE(input.BaiFileExists());
    // With no .qri present there is nothing to compare, so asking about freshness throws.
    EXPECT_THROW(input.QriFileIsFresh(), std::runtime_error);

    BamTest::WriteFileBytes(input.QriFilename(), "index");
    EXPECT_TRUE(input.QriFileExists());
    EXPECT_TRUE(input.QriFileIsFresh());  // written within the same second counts as fresh

    // No .bai exists yet, so MakeBaiFileIfMissing builds one.
    input.MakeBaiFileIfMissing();
    EXPECT_TRUE(input.BaiFileExists());
    EXPECT_TRUE(input.BaiFileIsFresh());

    // The record has no read group, so its index row cannot be made: the
    // build fails and leaves no index behind, not even the one from before.
    EXPECT_THROW(input.CreateQriFile(), std::runtime_error);
    EXPECT_FALSE(input.QriFileExists());
    EXPECT_THROW(input.MakeQriFileIfMissing(), std::runtime_error);
    EXPECT_FALSE(input.QriFileExists());
}

TEST(BamInput, StandardInputHasNoEofBlockToCheck)
{
    const ScratchDirectory dir;
    const std::string path = dir / "a.bam";
    WriteBam(path, QuorinHeader);
    // stdin is redirected to the file, so the name "-" reads it.
    ASSERT_NE(nullptr, std::freopen(path.c_str(), "rb", stdin));
    const BamInput input{"-"};
    EXPECT_TRUE(input.IsQuorinBam());
    // Standard input offers no EOF block to check, so HasEofBlock is false even though the file
    // has one.
    EXPECT_FALSE(input.HasEofBlock());
}

TEST(BamInput, DamagedFilesFailWithoutCrashing)
{
    const ScratchDirectory dir;
    const std::string good = dir / "good.bam";
    WriteBam(good, QuorinHeader);
    const std::string bytes = BamTest::ReadFileBytes(good);
    const std::string damaged = dir / "damaged.bam";

    // Every prefix, and every byte flipped in turn.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        BamTest::WriteFileBytes(damaged, bytes.substr(0, size));
        // Every strict prefix of the file must be refused.
        EXPECT_NE("no error", OpenError(damaged)) << "prefix of " << size << " bytes opened";
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string copy = bytes;
        // XOR with a fixed nonzero mask changes that one byte.
        copy[at] = static_cast<char>(copy[at] ^ 0x5a);
        BamTest::WriteFileBytes(damaged, copy);
        try {
            // A flipped byte may or may not be refused; the loop only requires that any failure
            // arrives as an exception.
            BamInput{damaged};
        } catch (const std::exception&) {
        }
    }
}
