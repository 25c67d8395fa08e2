/*
 * Tests BaseFeatureCheck and the fofn-flattening helpers against small header-only BAM files built
 * at run time. The fixture gives each test its own scratch directory, cleared before and after the
 * test. Bam writes a SAM header and converts it with samtools. Fofn writes one path per line. The
 * tests show that some chemistries pass with no base features while others fail without
 * PulseWidth, and that one failing read group makes the whole input fail before later read groups
 * are looked at. They also cover how nested, missing, gapped and self-listing fofns are treated.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "run/BaseFeatureCheck.h"

using namespace Quorin;
using namespace Quorin::Tarsel;
namespace fs = std::filesystem;

namespace {

// A read group line: chemistry from its kits and basecaller version, and the
// base features listed in `features` (e.g. "Ipd:CodecV1=ip;PulseWidth:CodecV1=pw;").
std::string ReadGroup(const std::string& id, const std::string& bindingKit,
                      const std::string& sequencingKit, const std::string& version,
                      const std::string& features)
{
    // The features text is spliced into DS just before BINDINGKIT, so it must carry its own
    // trailing ';', as kFeatures does. An empty string gives a read group with no base features at
    // all.
    return "@RG\tID:" + id + "\tPL:QUORIN\tDS:READTYPE=SUBREAD;" + features +
           "BINDINGKIT=" + bindingKit + ";SEQUENCINGKIT=" + sequencingKit +
           ";BASECALLERVERSION=" + version + ";FRAMERATEHZ=100.0\tPU:movie" + id + "\n";
}

class BaseFeatureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep concurrent runs and different tests out of each
        // other's directories.
        dir_ = fs::temp_directory_path() /
               ("tarsel-bfc-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run that died before TearDown, so create_directories
        // starts from an empty directory.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes a headers-only BAM through samtools and returns its path.
    std::string Bam(const std::string& name, const std::string& readGroups) const
    {
        const fs::path sam = dir_ / (name + ".sam");
        const fs::path bam = dir_ / (name + ".bam");
        std::ofstream{sam} << "@HD\tVN:1.6\tSO:unknown\tqr:5.0.0\n" << readGroups;
        // Paths are single-quoted for the shell and stderr is dropped. A samtools failure
        // therefore shows only as a nonzero exit status, which is turned into an exception.
        const std::string command =
            "samtools view -b -o '" + bam.string() + "' '" + sam.string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("samtools failed");
        return bam.string();
    }

    // Writes each entry verbatim on its own line, with no trimming, so an empty entry becomes a
    // blank line and padded entries keep their whitespace.
    std::string Fofn(const std::string& name, const std::vector<std::string>& lines) const
    {
        const fs::path path = dir_ / name;
        std::ofstream out{path};
        for (const auto& line : lines)
            out << line << "\n";
        return path.string();
    }

    fs::path dir_;
};

// Declares both Ipd and PulseWidth in the "Name:Codec=tag;" form that ReadGroup splices into DS.
const std::string kFeatures = "Ipd:CodecV1=ip;PulseWidth:CodecV1=pw;";

}  // namespace

TEST_F(BaseFeatureTest, BaseOnlyChemistriesPassWithoutFeatures)
{
    // Two chemistries, one with plain-digit kit numbers and one with dashed ones. Both must pass
    // even though neither read group lists any base feature.
    const auto bam = Bam("k1", ReadGroup("a1", "201100001", "202100001", "2.1.0", "") +
                                   ReadGroup("a2", "201-100-003", "202-100-003", "3.0.1", ""));
    EXPECT_TRUE(BaseFeatureCheck(BAM::DataSetDocument{bam}));
}

TEST_F(BaseFeatureTest, MissingPulseWidthFails)
{
    // Ipd alone is not enough for this chemistry. The same read group with kFeatures passes, which
    // shows the missing PulseWidth is the only cause.
    const auto bam =
        Bam("r21", ReadGroup("b1", "201-100-003", "202-100-004", "3.1.0", "Ipd:CodecV1=ip;"));
    EXPECT_FALSE(BaseFeatureCheck(BAM::DataSetDocument{bam}));
    const auto good = Bam("r21ok", ReadGroup("b1", "201-100-003", "202-100-004", "3.1.0", kFeatures));
    EXPECT_TRUE(BaseFeatureCheck(BAM::DataSetDocument{good}));
}

TEST_F(BaseFeatureTest, SecondFileWithOneFailingReadGroup)
{
    const auto first = Bam("one", ReadGroup("c1", "201-100-003", "202-100-005", "4.0.0", kFeatures));
    // The read group after the failing one has an unknown chemistry: were it
    // examined, the lookup would throw.
    const auto second =
        Bam("two", ReadGroup("c2", "201-100-003", "202-100-005", "4.0.0", kFeatures) +
                       ReadGroup("c3", "201-100-003", "202-100-005", "4.0.0", "Ipd:CodecV1=ip;") +
                       ReadGroup("c9", "999", "999", "9.9.9", ""));
    const auto fofn = Fofn("both.fofn", {first, second});
    // The result must be false and not an exception. That holds only if the check stops at c3 and
    // never looks up c9's chemistry.
    EXPECT_FALSE(BaseFeatureCheck(BAM::DataSetDocument{fofn}));
}

TEST_F(BaseFeatureTest, FlattenFofns)
{
    const auto inner = Fofn("inner.fofn", {"c.BAM"});
    // The inner fofn path is padded with spaces and a tab, and the extensions are upper-case.
    // Flattening must trim the entry, match extensions without regard to case, and expand the
    // nested fofn in place so the order is kept.
    const auto list = Fofn("list.FOFN", {"b.bam", "  " + inner + " \t"});
    EXPECT_EQ(FlattenFofns({"a.bam", list}), (std::vector<std::string>{"a.bam", "b.bam", "c.BAM"}));

    std::vector<std::string> paths;
    try {
        // A path that is neither a fofn nor a BAM is rejected with this exact message.
        FlattenFofn(paths, "reads.sam");
        FAIL() << "expected an error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "not a .fofn or .bam file!");
    }
    // A blank line inside a fofn is an error, not an entry to skip.
    EXPECT_THROW(FlattenFofns({Fofn("gap.fofn", {"a.bam", "", "b.bam"})}), std::invalid_argument);
    // A fofn that does not exist contributes nothing instead of throwing.
    EXPECT_TRUE(FlattenFofns({(dir_ / "missing.fofn").string()}).empty());

    const std::string loop = (dir_ / "loop.fofn").string();
    Fofn("loop.fofn", {loop});
    // A fofn that lists itself must throw instead of recursing without end.
    EXPECT_THROW(FlattenFofns({loop}), std::invalid_argument);
}
