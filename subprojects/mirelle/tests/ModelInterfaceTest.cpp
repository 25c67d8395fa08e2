/*
 * Checks the small pieces that models are built from. It covers how EvaluatorState values print,
 * the StateError exceptions that carry a state, the NCBI4na base codes, the creator templates that
 * turn an SNR or a property tree into a model, and how a recursor takes over a mapped read.
 * TreeCreator reads a scale from the tree when ModelFormCreatorImpl builds it. Each of its Create
 * calls then makes a SnrAwareModel whose A is the given A times that scale.
 */
#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <quorin/consensus/AbstractRecursor.h>
#include <quorin/consensus/EvaluatorState.h>
#include <quorin/consensus/ModelFormCreator.h>
#include <quorin/consensus/Ncbi4na.h>
#include <quorin/exception/StateError.h>

#include "FakeModel.h"
#include "TestUtils.h"

using namespace Quorin::Consensus;
using Quorin::Exception::AlphaBetaMismatch;
using Quorin::Exception::StateError;
using Quorin::Exception::TemplateTooSmall;
using TestUtils::ErrorOf;

TEST(EvaluatorState, DisplayTexts)
{
    // A text's index is the enum value it belongs to, so the list follows the enum from 0 upward.
    const std::vector<std::string> texts = {"VALID",          "ALPHA/BETA MISMATCH",
                                            "POOR Z-SCORE",   "TEMPLATE TOO SMALL",
                                            "MANUALLY RELEASED", "ILLEGAL BASE",
                                            "ILLEGAL PULSEWIDTH", "INVALID"};
    for (size_t k = 0; k < texts.size(); ++k) {
        std::ostringstream os;
        os << static_cast<EvaluatorState>(k);
        EXPECT_EQ(os.str(), texts[k]);
    }
}

TEST(StateError, CarriesItsState)
{
    try {
        // Caught through the StateError base: TemplateTooSmall derives from it and carries its own
        // state.
        throw TemplateTooSmall();
    } catch (const StateError& e) {
        EXPECT_EQ(e.State(), EvaluatorState::TEMPLATE_TOO_SMALL);
        EXPECT_STREQ(e.what(), "Template too short!");
    }
    try {
        throw AlphaBetaMismatch();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Alpha/beta mismatch!");
        EXPECT_EQ(dynamic_cast<const StateError&>(e).State(), EvaluatorState::ALPHA_BETA_MISMATCH);
    }
    const StateError base(EvaluatorState::ILLEGAL_BASE, "invalid base in read!");
    EXPECT_EQ(base.State(), EvaluatorState::ILLEGAL_BASE);
}

TEST(Ncbi4na, Codes)
{
    // Codes run 1 to 15 in this letter order. With the second argument true, lowercase letters
    // give the same codes, while an unknown character throws instead of giving 0.
    const std::string letters = "ACMGRSVTWYHKDBN";
    for (size_t k = 0; k < letters.size(); ++k) {
        EXPECT_EQ(AsciiToNcbi4na(letters[k]), k + 1) << letters[k];
        EXPECT_EQ(AsciiToNcbi4na(static_cast<char>(letters[k] - 'A' + 'a'), true), k + 1);
    }
    EXPECT_EQ(AsciiToNcbi4na('U'), 0);
    EXPECT_EQ(AsciiToNcbi4na('-'), 0);
    EXPECT_EQ(ErrorOf([] { AsciiToNcbi4na('U', true); }),
              "Invalid ASCII value ('U', ordinal 85) for converting into NCBI4na format!");
    // The expected ordinal is 0xE9 (233) read as a signed char: 233 − 256 = −23.
    EXPECT_EQ(ErrorOf([] { AsciiToNcbi4na(static_cast<char>(0xE9), true); }),
              "Invalid ASCII value ('\xE9', ordinal -23) for converting into NCBI4na format!");

    // Only the single-base codes 1, 2, 4 and 8 convert, to 0 through 3. Code 3 sets two bases and
    // throws, and so does 0.
    EXPECT_EQ(Ncbi4naToNcbi2na(1), 0);
    EXPECT_EQ(Ncbi4naToNcbi2na(2), 1);
    EXPECT_EQ(Ncbi4naToNcbi2na(4), 2);
    EXPECT_EQ(Ncbi4naToNcbi2na(8), 3);
    EXPECT_EQ(ErrorOf([] { Ncbi4naToNcbi2na(3); }),
              "Invalid NCBI4na value for converting into NCBI2na format!");
    EXPECT_THROW(Ncbi4naToNcbi2na(0), std::runtime_error);
    // The count is the number of set bits: 15 is 1111, four bases; 5 is 0101, two bases.
    EXPECT_EQ(Ncbi4naBaseCount(15), 4);
    EXPECT_EQ(Ncbi4naBaseCount(5), 2);
}

namespace {

struct SnrAwareModel : TestUtils::FakeModel
{
    explicit SnrAwareModel(const Quorin::Data::SNR& snr) : A{snr.A} {}
    double A;
};

struct TreeCreator : ModelCreator
{
    // ptree::get throws when "scale" is missing or not a number, which makes the empty tree below
    // fail.
    explicit TreeCreator(const boost::property_tree::ptree& tree) : Scale{tree.get<double>("scale")}
    {}
    std::unique_ptr<ModelConfig> Create(const Quorin::Data::SNR& snr) const override
    {
        // Only A is scaled; the other three channels are passed as 0.
        return std::make_unique<SnrAwareModel>(Quorin::Data::SNR(snr.A * Scale, 0, 0, 0));
    }
    double Scale;
};

}  // namespace

TEST(ModelCreators, BuildModelsFromSnrAndTrees)
{
    const Quorin::Data::SNR snr(4, 5, 6, 7);
    // ModelCreatorImpl builds SnrAwareModel from the SNR as given, so A stays 4.
    const ModelCreatorImpl<SnrAwareModel> compiled;
    const auto model = compiled.Create(snr);
    EXPECT_EQ(dynamic_cast<const SnrAwareModel&>(*model).A, 4.0);

    boost::property_tree::ptree tree;
    tree.put("scale", 2.5);
    const ModelFormCreatorImpl<TreeCreator> form;
    const auto creator = form.CreateFromTree(tree);
    // 4 × 2.5 = 10.
    EXPECT_EQ(dynamic_cast<const SnrAwareModel&>(*creator->Create(snr)).A, 10.0);
    EXPECT_THROW(form.CreateFromTree(boost::property_tree::ptree{}), std::exception);
}

TEST(AbstractRecursor, TakesOverTheRead)
{
    const Quorin::Data::Read r("r1", "ACG", {1, 2, 3}, {4, 5, 6}, Quorin::Data::SNR(1, 2, 3, 4),
                               "chem");
    Quorin::Data::MappedRead mr(r, Quorin::Data::StrandType::REVERSE, 2, 5, true, false);
    const TestUtils::FakeModel model;
    // The score difference goes in as a logarithm.
    const auto fromModel = model.CreateRecursor(mr, std::log(3.0));
    EXPECT_EQ(fromModel->ReadData.Name, "r1");
    EXPECT_EQ(mr.Seq, "ACG");  // the model copies

    // Moving the read hands it to the recursor, and its fields come out unchanged. ExpScoreDiff
    // holds the exponent of the value passed: exp(log 2) = 2.
    const TestUtils::FakeRecursor rec(std::move(mr), std::log(2.0));
    EXPECT_EQ(rec.ReadData.Seq, "ACG");
    EXPECT_EQ(rec.ReadData.Strand, Quorin::Data::StrandType::REVERSE);
    EXPECT_EQ(rec.ReadData.TemplateEnd, 5u);
    EXPECT_DOUBLE_EQ(rec.ExpScoreDiff, 2.0);
}
