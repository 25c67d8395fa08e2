/*
 * Checks model keys and the model registry. A key joins chemistry, form and origin with "::". The
 * tests parse, print, order and reject key texts, then register creators and check which one each
 * request resolves to. TaggedCreator makes TaggedModel objects that carry only an integer tag, so
 * TagOf can tell from a created model which registered creator served the request. All
 * registrations go through static ModelRegistry calls, so each test keeps to chemistry names of
 * its own. The bundle test sets ZERN_CHEMISTRY_BUNDLE_DIR between calls and unsets it at the end.
 * The forced-model test runs in a child process.
 */
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/Marginal.h>
#include <quorin/consensus/ModelConfig.h>
#include <quorin/consensus/ModelCreator.h>
#include <quorin/consensus/ModelKey.h>
#include <quorin/consensus/ModelRegistry.h>
#include <quorin/exception/ModelError.h>

#include "TestFiles.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using Quorin::Data::SNR;
namespace QE = Quorin::Exception;

namespace {

// A model that only says which creator made it.
struct TaggedModel : ModelConfig
{
    explicit TaggedModel(int t) : tag(t) {}
    std::unique_ptr<AbstractRecursor> CreateRecursor(const Quorin::Data::MappedRead&, double) const override
    {
        // Recursor, positions and emission values are empty or zero; the tests read only tag.
        return nullptr;
    }
    std::vector<TemplateSite> BuildPositions(const std::string&) const override { return {}; }
    SimulatedRead SampleRead(std::minstd_rand0&, const std::string&, const std::string&) const override
    {
        throw std::logic_error("not used");
    }
    double EmissionLLMoment(MoveType, uint8_t, uint8_t, uint8_t) const override { return 0; }
    int tag;
};

struct TaggedCreator : ModelCreator
{
    explicit TaggedCreator(int t) : tag(t) {}
    // Every call gives a new model with this creator's tag, whatever the SNR.
    std::unique_ptr<ModelConfig> Create(const SNR&) const override { return std::make_unique<TaggedModel>(tag); }
    int tag;
};

bool Add(const std::string& chemistry, ModelForm form, ModelOrigin origin, int tag)
{
    // The braces fill the key as origin, form, chemistry. Register's result says whether the key
    // was new; a repeated key gives false.
    return ModelRegistry::Register({origin, form, chemistry}, std::make_unique<TaggedCreator>(tag));
}

int TagOf(const std::string& request)
{
    // Builds through the registry with a fixed SNR and reads back the tag. The reference cast
    // throws bad_cast if the registry returns any other model type.
    return dynamic_cast<const TaggedModel&>(*ModelRegistry::Create(request, SNR(1, 1, 1, 1))).tag;
}

}  // namespace

TEST(ModelKey, TextsParseAndOrder)
{
    // The text puts chemistry first and origin last, the reverse of the brace order.
    EXPECT_EQ(ModelKey({ModelOrigin::Compiled, ModelForm::Snr, "K1-R1"}).ToString(), "K1-R1::Snr::Compiled");
    // The chemistry part may hold '/' and '.'; it ends at the first "::".
    const ModelKey key = ParseModelKey("M/K2-R2.1::PwSnrA::FromFile");
    EXPECT_EQ(key.Chemistry, "M/K2-R2.1");
    EXPECT_EQ(key.Form, ModelForm::PwSnrA);
    EXPECT_EQ(key.Origin, ModelOrigin::FromFile);
    // Only the first two separators split; the rest belongs to the origin.
    EXPECT_THROW(ParseModelKey("X::Snr::Compiled::More"), QE::ModelNamingError);
}

TEST(ModelKey, NamingErrors)
{
    // With fewer than three parts the message names the whole text; a bad form or origin names
    // only that part. Form names are case-sensitive, so "snr" is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"X", "invalid model name: X"},
        {"X::Snr", "invalid model name: X::Snr"},
        {"X::Foo::Compiled", "invalid model form: Foo"},
        {"X::Snr::Cached", "invalid model origin: Cached"},
        {"X::snr::Compiled", "invalid model form: snr"},
    };
    for (const auto& c : cases) {
        try {
            ParseModelKey(c.first);
            // Reached only if ParseModelKey returns normally, which marks the case as failed.
            ADD_FAILURE() << c.first;
        } catch (const QE::ModelNamingError& e) {
            EXPECT_EQ(std::string(e.what()), c.second);
        }
    }
    // Casting 9 into either enum gives a value its text function refuses with runtime_error.
    EXPECT_THROW(ModelFormText(static_cast<ModelForm>(9)), std::runtime_error);
    EXPECT_THROW(ModelOriginText(static_cast<ModelOrigin>(9)), std::runtime_error);
    EXPECT_EQ(TestUtils::ErrorOf([] { ModelFormText(static_cast<ModelForm>(9)); }), "invalid model form!");
    EXPECT_EQ(TestUtils::ErrorOf([] { ModelOriginText(static_cast<ModelOrigin>(9)); }), "invalid model origin!");
    // Chemistry first, then form, then origin.
    EXPECT_LT(ModelKey({ModelOrigin::FromFile, ModelForm::PwSnr, "A"}),
              ModelKey({ModelOrigin::Compiled, ModelForm::Marginal, "B"}));
    // Same chemistry: Marginal sorts before Snr although its origin would sort later, so form is
    // compared before origin.
    EXPECT_LT(ModelKey({ModelOrigin::FromFile, ModelForm::Marginal, "A"}),
              ModelKey({ModelOrigin::Compiled, ModelForm::Snr, "A"}));
}

TEST(ModelRegistry, ResolutionOrder)
{
    // Three keys for RES-1, tagged 1 (Snr, Compiled), 2 (Marginal, FromFile) and 3 (Snr,
    // FromFile). The fourth repeats key 3 and is refused.
    ASSERT_TRUE(Add("RES-1", ModelForm::Snr, ModelOrigin::Compiled, 1));
    ASSERT_TRUE(Add("RES-1", ModelForm::Marginal, ModelOrigin::FromFile, 2));
    ASSERT_TRUE(Add("RES-1", ModelForm::Snr, ModelOrigin::FromFile, 3));
    EXPECT_FALSE(Add("RES-1", ModelForm::Snr, ModelOrigin::FromFile, 4));

    // The form order wins over the origin order.
    EXPECT_EQ(ModelRegistry::ResolveModel("RES-1"), "RES-1::Snr::FromFile");
    // Given chemistry and form, only the origin is resolved.
    EXPECT_EQ(ModelRegistry::ResolveModel("RES-1::Marginal"), "RES-1::Marginal::FromFile");
    // A full, registered key resolves to itself.
    EXPECT_EQ(ModelRegistry::ResolveModel("RES-1::Snr::Compiled"), "RES-1::Snr::Compiled");
    // An unregistered full key, a text with extra parts and an unknown chemistry all resolve to
    // nullopt. A bad form name throws instead.
    EXPECT_EQ(ModelRegistry::ResolveModel("RES-1::PwSnr::Compiled"), std::nullopt);
    EXPECT_EQ(ModelRegistry::ResolveModel("RES-1::Snr::Compiled::X"), std::nullopt);
    EXPECT_EQ(ModelRegistry::ResolveModel("NO-SUCH"), std::nullopt);
    EXPECT_THROW(ModelRegistry::ResolveModel("RES-1::Foo"), QE::ModelNamingError);
    // OverrideModel parses its argument too, so an unknown origin throws.
    EXPECT_THROW(ModelRegistry::OverrideModel("RES-1::Snr::Cached"), QE::ModelNamingError);

    // The refused duplicate did not replace the first creator.
    EXPECT_EQ(TagOf("RES-1"), 3);
    // A full key still reaches the Compiled creator (tag 1) past the preferred FromFile one.
    EXPECT_EQ(TagOf("RES-1::Snr::Compiled"), 1);
    EXPECT_EQ(ModelRegistry::AvailableChemistries().count("RES-1"), 1u);
    EXPECT_EQ(ModelRegistry::ListModels().count("RES-1::Marginal::FromFile"), 1u);
    try {
        // An unknown chemistry throws ChemistryNotFound, with the name in quotes in the message.
        ModelRegistry::Create("NO-SUCH", SNR(1, 1, 1, 1));
        ADD_FAILURE();
    } catch (const QE::ChemistryNotFound& e) {
        EXPECT_STREQ(e.what(), "chemistry not found: 'NO-SUCH'");
    }
}

TEST(ModelRegistry, BundleDirectoryErrors)
{
    ::setenv("ZERN_CHEMISTRY_BUNDLE_DIR", "", 1);
    // An empty directory value does not make listing fail.
    EXPECT_NO_THROW(ModelRegistry::ListModels());
    ::setenv("ZERN_CHEMISTRY_BUNDLE_DIR", "/nonexistent/bundle", 1);
    try {
        ModelRegistry::ListModels();
        ADD_FAILURE();
    } catch (const QE::ModelError& e) {
        EXPECT_STREQ(e.what(), "unable to load sable model updates from: /nonexistent/bundle");
    }
    // Create also throws ModelError while the directory is missing.
    EXPECT_THROW(ModelRegistry::Create("RES-1", SNR(1, 1, 1, 1)), QE::ModelError);

    // A bundle whose model directory holds a file that fails to load fails as a whole.
    TestFiles::TempDir bundle;
    // Model files are read from the sable subdirectory of the bundle.
    bundle.Mkdir("sable");
    bundle.Write("sable/a.json", TestFiles::MarginalModelJson("BUNDLE-1"));
    bundle.Write("sable/b.json", "{ not json");
    ::setenv("ZERN_CHEMISTRY_BUNDLE_DIR", bundle.Path().c_str(), 1);
    // The form must be registered before the listing below reads the bundle's Marginal files.
    Marginal::Register();
    // a.json is good, yet b.json's broken JSON makes the whole listing throw.
    EXPECT_THROW(ModelRegistry::ListModels(), QE::ModelError);

    TestFiles::TempDir good;
    good.Mkdir("sable");
    good.Write("sable/a.json", TestFiles::MarginalModelJson("BUNDLE-2"));
    ::setenv("ZERN_CHEMISTRY_BUNDLE_DIR", good.Path().c_str(), 1);
    // Bundle loads carry the Bundled origin in their keys.
    EXPECT_EQ(ModelRegistry::ListModels().count("BUNDLE-2::Marginal::Bundled"), 1u);
    ::unsetenv("ZERN_CHEMISTRY_BUNDLE_DIR");
}

// The forced model cannot be unset, so this runs in a child process.
TEST(ModelRegistryDeathTest, ForcedModelServesEveryChemistry)
{
    auto check = [] {
        bool ok = Add("FORCE-1", ModelForm::Marginal, ModelOrigin::Compiled, 11) &&
                  Add("FORCE-2", ModelForm::Marginal, ModelOrigin::Compiled, 12);
        // Forcing an unregistered chemistry returns false; forcing FORCE-2 succeeds.
        ok = ok && !ModelRegistry::OverrideModel("FORCE-3") && ModelRegistry::OverrideModel("FORCE-2");
        // Once forced, every request gets FORCE-2's creator (tag 12), even for a chemistry that
        // was never registered.
        ok = ok && TagOf("FORCE-1") == 12 && TagOf("NO-SUCH-CHEMISTRY") == 12;
        // A full key can be forced as well and replaces the earlier forced model.
        ok = ok && ModelRegistry::OverrideModel("FORCE-1::Marginal::Compiled") && TagOf("FORCE-2") == 11;
        // A forced key that is not registered still names the read's own chemistry.
        ok = ok && !ModelRegistry::OverrideModel("FORCE-9");
        // The parent judges only the exit status, so every check is folded into one bool.
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "");
}

TEST(ModelRegistry, DirectoryScan)
{
    Marginal::Register();
    TestFiles::TempDir dir;
    dir.Write("b.json", TestFiles::MarginalModelJson("SCAN-1"));
    dir.Write("a.txt", TestFiles::MarginalModelJson("SCAN-TXT"));
    dir.Write("c.JSON", TestFiles::MarginalModelJson("SCAN-UPPER"));
    dir.Mkdir("d.json");
    // Only b.json counts. a.txt has another extension, the match is case-sensitive so c.JSON is
    // skipped, and d.json is a directory.
    EXPECT_EQ(ModelRegistry::LoadModels(dir.Path()), 1u);
    const auto models = ModelRegistry::ListModels();
    EXPECT_EQ(models.count("SCAN-1::Marginal::FromFile"), 1u);
    EXPECT_EQ(models.count("SCAN-TXT::Marginal::FromFile"), 0u);
    EXPECT_EQ(models.count("SCAN-UPPER::Marginal::FromFile"), 0u);

    // A file that fails is skipped; the files after it still load.
    TestFiles::TempDir mixed;
    // Unfinished JSON: only b and c load, giving 2.
    mixed.Write("a.json", "[1, 2");
    mixed.Write("b.json", TestFiles::MarginalModelJson("SCAN-2"));
    mixed.Write("c.json", TestFiles::MarginalModelJson("SCAN-3"));
    EXPECT_EQ(ModelRegistry::LoadModels(mixed.Path()), 2u);

    TestFiles::TempDir empty;
    EXPECT_EQ(ModelRegistry::LoadModels(empty.Path()), 0u);
    // A missing path gives 0 from LoadModels. LoadModelDirectory with these arguments returns the
    // pair (false, 0).
    EXPECT_EQ(ModelRegistry::LoadModels(empty.Path() + "/missing"), 0u);
    EXPECT_EQ(ModelRegistry::LoadModelDirectory(empty.Path() + "/missing", ModelOrigin::FromFile, false),
              std::make_pair(false, size_t{0}));
    // Write returns the file's full path, and LoadModels also takes a single file.
    const std::string single = dir.Write("single.json", TestFiles::MarginalModelJson("SCAN-4"));
    EXPECT_EQ(ModelRegistry::LoadModels(single), 1u);
    EXPECT_EQ(ModelRegistry::LoadModels(single), 0u);  // already registered
}
