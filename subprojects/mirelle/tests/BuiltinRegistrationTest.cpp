/*
 * Registers the built-in models five times over. It then checks that there are four model forms,
 * each of which can be found, and that each of seven chemistry names has one listed chemistry and
 * exactly one compiled model key.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <quorin/consensus/ModelFormRegistry.h>
#include <quorin/consensus/ModelRegistry.h>

using namespace Quorin::Consensus;

TEST(BuiltinRegistration, RegistersEveryModelAndFormOnce)
{
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(ModelRegistry::RegisterBuiltins(&k));

    const auto& forms = ModelFormRegistry::Forms();
    EXPECT_EQ(forms.size(), 4u);
    for (const auto form : {ModelForm::Marginal, ModelForm::Snr, ModelForm::PwSnrA, ModelForm::PwSnr})
        EXPECT_NE(ModelFormRegistry::Find(form), nullptr);

    const std::set<std::string> keys = ModelRegistry::ListModels();
    const std::set<std::string> chemistries = ModelRegistry::AvailableChemistries();
    for (const char* name : {"K1-R1", "M/K2-R2/beta", "M/K2-R2.1", "M/K2-R2.2", "M/K2-R2.3", "M/K3-R3", "M/K3-R3/5.0"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(chemistries.count(name), 1u);
        size_t compiled = 0;
        // A key counts when it starts with the name and "::" (rfind at 0 is a prefix test) and
        // ends in "::Compiled"; the size check keeps compare in range.
        for (const auto& key : keys)
            compiled += key.rfind(std::string(name) + "::", 0) == 0 && key.size() > 10 &&
                        key.compare(key.size() - 10, 10, "::Compiled") == 0;
        EXPECT_EQ(compiled, 1u);
    }
}
