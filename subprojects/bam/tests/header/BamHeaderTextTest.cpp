/*
 * Checks that BamHeader parses SAM header text into typed records and writes it back in a
 * normalised form. In that form @HD comes first, @SQ lines keep their input order, @RG and @PG
 * lines are ordered by ID, comments come last, and unknown line types and empty comments are
 * dropped. Further checks cover conversion to and from htslib's bam_hdr_t, including headers with
 * no text, text padded with NULs, and references present only in the binary target list. A seeded
 * random test checks that any text that parses writes a text which parses back to the same text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <htslib/sam.h>

#include "support/HeaderTestSupport.h"
#include "quorin/bam/header/BamHeader.h"
#include "header/FormatSamTag.h"

using namespace Quorin::BAM;
using Strings = std::vector<std::string>;

namespace {

// Constructs a header only for the exception it throws and returns the message RuntimeErrorText
// reports for it.
std::string ParseError(const std::string& text)
{
    return RuntimeErrorText([&] { BamHeader{text}; });
}

}  // namespace

TEST(BamHeaderText, ParsesAndWritesInNormalisedOrder)
{
    // Mixes every ordering case: chr2 listed before chr1, read groups and programs out of ID
    // order, rg2 given twice, an unknown @XX line, an empty @CO, and no final newline.
    const std::string text =
        "@HD\tVN:1.5\tSO:coordinate\tqr:3.0.1\tGO:query\n"
        "@SQ\tSN:chr2\tLN:20\n"
        "@SQ\tSN:chr1\tLN:10\tM5:abc\n"
        "@RG\tID:rg2\tPL:QUORIN\tDS:READTYPE=SUBREAD\tPU:m2\n"
        "@RG\tID:rg1\tDS:READTYPE=CCS\n"
        "@RG\tID:rg2\tDS:READTYPE=SCRAP\n"
        "@PG\tID:p2\tPN:b\n"
        "@PG\tID:p1\tPN:a\n"
        "@CO\tsecond\tcomment\n"
        "@XX\tunknown line type\n"
        "@CO\t\n"
        "@CO\tlast";
    const BamHeader header{text};
    EXPECT_EQ("1.5", header.Version());
    EXPECT_EQ("coordinate", header.SortOrder());
    EXPECT_EQ("3.0.1", header.QuorinBamVersion());
    // Sequences are not reordered: chr2 stays first because it came first.
    EXPECT_EQ((Strings{"chr2", "chr1"}), header.SequenceNames());
    // The tab inside a comment survives, while the empty @CO and the @XX line are discarded.
    EXPECT_EQ((Strings{"second\tcomment", "last"}), header.Comments());
    // The second rg2 line replaces the first as a whole, so its read type SCRAP wins and the PU:m2
    // of the first line is lost.
    EXPECT_EQ("SCRAP", header.ReadGroup("rg2").ReadType());

    // GO:query is gone from @HD, each read group gains the PL and PM fields, rg1 now precedes rg2
    // and p1 precedes p2, and every line ends with a newline.
    EXPECT_EQ("@HD\tVN:1.5\tSO:coordinate\tqr:3.0.1\n"
              "@SQ\tSN:chr2\tLN:20\n"
              "@SQ\tSN:chr1\tLN:10\tM5:abc\n"
              "@RG\tID:rg1\tPL:QUORIN\tDS:READTYPE=CCS\tPM:TALVEN\n"
              "@RG\tID:rg2\tPL:QUORIN\tDS:READTYPE=SCRAP\tPM:TALVEN\n"
              "@PG\tID:p1\tPN:a\n"
              "@PG\tID:p2\tPN:b\n"
              "@CO\tsecond\tcomment\n"
              "@CO\tlast\n",
              header.ToSamText());
    // Normalised text is a fixed point: parsing and writing it again changes nothing.
    EXPECT_EQ(header.ToSamText(), BamHeader{header.ToSamText()}.ToSamText());
}

TEST(BamHeaderText, HdDefaults)
{
    // An @HD line without VN takes DefaultSamFormatVersion, which is 1.6.
    const BamHeader soOnly{"@HD\tSO:queryname\n"};
    EXPECT_EQ(DefaultSamFormatVersion, soOnly.Version());
    EXPECT_EQ("1.6", soOnly.Version());

    // With no @HD line every accessor is empty, yet writing still emits an @HD line with VN:1.6,
    // SO:unknown and qr:3.0.5.
    const BamHeader noHd{"@SQ\tSN:c\tLN:1\n"};
    EXPECT_EQ("", noHd.Version());
    EXPECT_EQ("", noHd.SortOrder());
    EXPECT_EQ("", noHd.QuorinBamVersion());
    EXPECT_EQ("@HD\tVN:1.6\tSO:unknown\tqr:3.0.5\n@SQ\tSN:c\tLN:1\n", noHd.ToSamText());

    // FormatSamTag writes a leading tab, then the tag and value joined by a colon.
    EXPECT_EQ("\tSO:coordinate", FormatSamTag("SO", "coordinate"));
}

TEST(BamHeaderText, CarriageReturnsStayInValues)
{
    // Lines are split on '\n' only, so the '\r' of a CRLF ending stays at the end of each line's
    // last value.
    const BamHeader header{"@HD\tVN:1.6\tSO:unsorted\r\n@CO\tdos line\r\n"};
    EXPECT_EQ("unsorted\r", header.SortOrder());
    EXPECT_EQ((Strings{"dos line\r"}), header.Comments());
}

TEST(BamHeaderText, BadLinesFailTheWholeParse)
{
    // qr values below 3.0.1 are refused, and the message shows the version with three parts.
    EXPECT_EQ("invalid Quorin BAM version number (3.0.0) is older than the minimum supported version (3.0.1)",
              ParseError("@HD\tVN:1.6\tqr:3.0.0\n"));
    // "3.0" is reported as 3.0.0, so missing parts count as zero.
    EXPECT_EQ("invalid Quorin BAM version number (3.0.0) is older than the minimum supported version (3.0.1)",
              ParseError("@HD\tqr:3.0\n"));
    EXPECT_EQ("invalid version number - empty string", ParseError("@HD\tqr:\n"));
    EXPECT_EQ("invalid version number (abc): failed to parse", ParseError("@HD\tqr:abc\n"));
    // An accepted version is returned exactly as written, without zero padding.
    EXPECT_EQ("3.1", BamHeader{"@HD\tqr:3.1\n"}.QuorinBamVersion());

    // Each text contains either a field too short to hold a tag and colon, an empty field between
    // tabs, or a PM value that names no platform model, and each one raises std::out_of_range.
    for (const char* text : {"@HD\tVN\n", "@HD\tVN:1.6\t\tSO:x\n", "@SQ\tSN:a\t\n@SQ\tSN:a\t\tLN:1\n",
                             "@RG\tID:a\tPM:bad\n", "@PG\tID:a\tP\n"})
        EXPECT_THROW(BamHeader{text}, std::out_of_range) << text;
}

TEST(BamHeaderText, ConvertsToAndFromHtslib)
{
    const BamHeader header{"@HD\tVN:1.6\tSO:coordinate\tqr:3.0.5\n@SQ\tSN:chr1\tLN:100\n@SQ\tSN:chr2\tLN:7\n"
                           "@RG\tID:rg\tDS:READTYPE=CCS\n@CO\tnote\n"};
    // ToHtslib returns a header built from this header's normalised text.
    const std::shared_ptr<bam_hdr_t> hts = header.ToHtslib();
    ASSERT_TRUE(hts);
    EXPECT_EQ(2, hts->n_targets);
    // Target id 1 is chr2 because target ids follow @SQ order.
    EXPECT_STREQ("chr2", sam_hdr_tid2name(hts.get(), 1));
    EXPECT_EQ(7u, sam_hdr_tid2len(hts.get(), 1));
    ASSERT_NE(nullptr, hts->text);
    // The htslib text is exactly the normalised text, and it is NUL terminated one byte past
    // l_text.
    EXPECT_EQ(header.ToSamText(), std::string(hts->text, hts->l_text));
    EXPECT_EQ('\0', hts->text[hts->l_text]);
    EXPECT_EQ(header.ToSamText(), BamHeader::FromHtslib(hts.get()).ToSamText());

    // A header assembled through htslib's API has no text of its own yet.
    const std::unique_ptr<bam_hdr_t, void (*)(bam_hdr_t*)> built{sam_hdr_init(), sam_hdr_destroy};
    // sam_hdr_add_line returns 0 on success, and FromHtslib must still see lines added this way.
    ASSERT_EQ(0, sam_hdr_add_line(built.get(), "SQ", "SN", "c", "LN", "5", nullptr));
    ASSERT_EQ(0, sam_hdr_add_line(built.get(), "CO", "made by the API", nullptr));
    const BamHeader fromApi = BamHeader::FromHtslib(built.get());
    EXPECT_EQ((Strings{"c"}), fromApi.SequenceNames());
    EXPECT_EQ((Strings{"made by the API"}), fromApi.Comments());

    // NUL padding after the text is not part of it.
    const std::unique_ptr<bam_hdr_t, void (*)(bam_hdr_t*)> padded{bam_hdr_init(), bam_hdr_destroy};
    // l_text counts the six padding NULs as text (sizeof minus the final terminator), yet the last
    // comment still reads "last".
    const char paddedText[] = "@HD\tVN:1.6\tqr:3.0.5\n@CO\tlast\0\0\0\0\0\0";
    padded->l_text = sizeof paddedText - 1;
    // The buffer comes from malloc because bam_hdr_destroy releases text with free.
    padded->text = static_cast<char*>(std::malloc(sizeof paddedText));
    std::memcpy(padded->text, paddedText, sizeof paddedText);
    EXPECT_EQ((Strings{"last"}), BamHeader::FromHtslib(padded.get()).Comments());

    const std::unique_ptr<bam_hdr_t, void (*)(bam_hdr_t*)> blank{bam_hdr_init(), bam_hdr_destroy};
    // A header from bam_hdr_init has neither text nor targets and becomes an empty header, not an
    // error.
    const BamHeader empty = BamHeader::FromHtslib(blank.get());
    EXPECT_EQ("", empty.Version());
    EXPECT_TRUE(empty.Sequences().empty());

    try {
        // A null pointer is refused with a std::runtime_error whose message is "invalid BAM
        // header".
        BamHeader::FromHtslib(nullptr);
        FAIL() << "no error for a missing header";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("invalid BAM header", e.what());
    }
}

TEST(BamHeaderText, ReferencesListedOnlyInBinaryFormBecomeSequences)
{
    // BAM files may carry their references without header text, or with a
    // text that names none of them; records still point into that list.
    const auto withTargets = [](const char* text) {
        // Builds a raw header with two targets and optional text; calloc and strdup are used so
        // that bam_hdr_destroy can free every piece.
        bam_hdr_t* h = bam_hdr_init();
        h->n_targets = 2;
        h->target_name = static_cast<char**>(std::calloc(2, sizeof(char*)));
        h->target_name[0] = strdup("chr1");
        h->target_name[1] = strdup("chr2");
        h->target_len = static_cast<uint32_t*>(std::calloc(2, sizeof(uint32_t)));
        h->target_len[0] = 100;
        h->target_len[1] = 7;
        if (text != nullptr) {
            h->l_text = std::strlen(text);
            h->text = strdup(text);
        }
        return std::unique_ptr<bam_hdr_t, void (*)(bam_hdr_t*)>{h, bam_hdr_destroy};
    };

    // The temporary unique_ptr lives until the end of the full expression, so FromHtslib reads
    // live memory.
    const BamHeader noText = BamHeader::FromHtslib(withTargets(nullptr).get());
    EXPECT_EQ((Strings{"chr1", "chr2"}), noText.SequenceNames());
    // Sequence lengths are held as text, so target length 7 reads back as "7".
    EXPECT_EQ("7", noText.Sequence(1).Length());
    EXPECT_EQ(1, noText.SequenceId("chr2"));
    EXPECT_EQ("", noText.Version());

    // The text has no @SQ lines, so both binary targets are written as @SQ lines after @HD and
    // before the comment.
    const BamHeader hdOnly = BamHeader::FromHtslib(withTargets("@HD\tVN:1.6\tqr:3.0.5\n@CO\tc\n").get());
    EXPECT_EQ("@HD\tVN:1.6\tSO:unknown\tqr:3.0.5\n@SQ\tSN:chr1\tLN:100\n@SQ\tSN:chr2\tLN:7\n@CO\tc\n",
              hdOnly.ToSamText());

    // A text that lists its references keeps exactly those.
    const BamHeader listed = BamHeader::FromHtslib(withTargets("@SQ\tSN:chr1\tLN:100\tM5:ab\n").get());
    // Once the text lists any @SQ line, the text's list is kept and chr2 from the binary list is
    // not added.
    EXPECT_EQ((Strings{"chr1"}), listed.SequenceNames());
    EXPECT_EQ("ab", listed.Sequence(0).Checksum());
}

TEST(BamHeaderText, HeaderThatHtslibRefusesIsAnError)
{
    // An @SQ line without a length is not a valid SAM header.
    BamHeader header;
    // The sequence has a name but no length, so htslib refuses the text and ToHtslib throws.
    header.AddSequence(SequenceRecord{}.SetName("chr1"));
    EXPECT_THROW(header.ToHtslib(), std::runtime_error);
}

TEST(BamHeaderText, RandomTextsEitherFailCleanlyOrNormaliseStably)
{
    // Texts built from the pieces header lines are made of. Whatever parses
    // must write a text that parses back to the same text.
    const char* const pieces[] = {"@HD\t", "@SQ\t", "@RG\t", "@PG\t", "@CO\t", "\t", "\n", "\r", ":",
                                  "VN:",   "SO:",   "qr:3.0.", "SN:",  "LN:",  "ID:",  "DS:", "PM:QM",
                                  "READTYPE=", ";",  "=",      "Ipd:CodecV1=", "Barcode", "Count=", "x",
                                  "ab",    "1",     "PL:",  "XY:",  "@X",   "PN:",  "Label=", "CONTROL=TRUE"};
    // The fixed seed makes every run build the same 5000 texts.
    std::mt19937 random{12345};
    std::uniform_int_distribution<std::size_t> pick{0, std::size(pieces) - 1};
    // Up to 40 pieces per text; zero pieces gives an empty text.
    std::uniform_int_distribution<int> length{0, 40};
    int parsed = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        std::string written;
        try {
            // Any std::exception counts as a clean failure, and the round is skipped.
            written = BamHeader{text}.ToSamText();
        } catch (const std::exception&) {
            continue;
        }
        ++parsed;
        EXPECT_EQ(written, BamHeader{written}.ToSamText()) << "from: " << text;
    }
    // Requiring more than 500 successful parses keeps the round-trip check from passing on
    // nothing.
    EXPECT_GT(parsed, 500);
}
