/*
 * Holds a @RG header record and converts it to and from one SAM header line, with its description
 * packed by EncodeDescription and DecodeDescription. The text setters check values before storing
 * them, while FromSamText stores parsed text without those checks. SequencingChemistry resolves
 * the binding kit, sequencing kit and basecaller version through the bundle table first and the
 * built-in table second, and keeps the first answer in a cache that equality ignores. Read group
 * IDs come either from an MD5 of the movie name and read type or from a number printed as eight
 * hex digits.
 */
#include "quorin/bam/header/ReadGroupRecord.h"

#include <cstdio>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "HeaderValueCheck.h"
#include "SamHeaderLine.h"
#include "ChemistryTable.h"
#include "FormatSamTag.h"
#include "InvalidSequencingChemistryException.h"
#include "quorin/bam/header/Md5HexDigest.h"
#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {
namespace {

const std::string TagId{"ID"};
const std::string TagSequencingCenter{"CN"};
const std::string TagDescription{"DS"};
const std::string TagDate{"DT"};
const std::string TagFlowOrder{"FO"};
const std::string TagKeySequence{"KS"};
const std::string TagLibrary{"LB"};
const std::string TagPrograms{"PG"};
const std::string TagPredictedInsertSize{"PI"};
const std::string TagPlatform{"PL"};
const std::string TagPlatformModel{"PM"};
const std::string TagMovieName{"PU"};
const std::string TagSample{"SM"};
const std::string Platform{"QUORIN"};

// First matching row of a table, or nullptr.
const std::string* FindChemistry(const ChemistryTable& table, const std::string& bindingKit,
                                 const std::string& sequencingKit, const std::string& version)
{
    // The scan is linear, so among rows with the same keys the earlier one wins; the returned
    // pointer points into the table itself.
    for (const auto& row : table)
        if (row.bindingKit == bindingKit && row.sequencingKit == sequencingKit &&
            row.basecallerVersion == version)
            return &row.chemistry;
    return nullptr;
}

}  // namespace

// Delegates to SetId, so an ID holding a tab or line end throws.
ReadGroupRecord::ReadGroupRecord(std::string id) { SetId(std::move(id)); }

ReadGroupRecord::ReadGroupRecord(std::string movieName, std::string readType,
                                 PlatformModelType platformModel)
    : platformModel_{platformModel}
{
    // The setters run first and the ID is then hashed from the stored members, because the
    // parameters have been moved from.
    SetMovieName(std::move(movieName));
    SetReadType(std::move(readType));
    id_ = MakeReadGroupId(movieName_, readType_);
}

ReadGroupRecord ReadGroupRecord::FromSamText(const std::string& line)
{
    ReadGroupRecord record;
    // Repeated tags overwrite earlier ones, but repeated DS values are decoded into the same
    // fields and so merge. PL is dropped because ToSamText always writes the fixed platform, and
    // an unknown PM name throws std::out_of_range.
    internal::ForEachSamField(line, [&record](const std::string& tag, std::string value) {
        if (tag == TagId)
            record.id_ = std::move(value);
        else if (tag == TagSequencingCenter)
            record.sequencingCenter_ = std::move(value);
        else if (tag == TagDate)
            record.date_ = std::move(value);
        else if (tag == TagFlowOrder)
            record.flowOrder_ = std::move(value);
        else if (tag == TagKeySequence)
            record.keySequence_ = std::move(value);
        else if (tag == TagLibrary)
            record.library_ = std::move(value);
        else if (tag == TagPrograms)
            record.programs_ = std::move(value);
        else if (tag == TagPredictedInsertSize)
            record.predictedInsertSize_ = std::move(value);
        else if (tag == TagMovieName)
            record.movieName_ = std::move(value);
        else if (tag == TagSample)
            record.sample_ = std::move(value);
        else if (tag == TagDescription)
            record.DecodeDescription(value);
        else if (tag == TagPlatformModel)
            record.platformModel_ = PlatformModelFromName(value);
        else if (tag != TagPlatform)
            record.customTags_[tag] = std::move(value);
    });
    return record;
}

std::string ReadGroupRecord::ToSamText() const
{
    // ID, PL and DS are always written, even when empty; non-empty optional fields follow, then
    // PM, then custom tags in key order.
    std::string line = "@RG" + FormatSamTag(TagId, id_) + FormatSamTag(TagPlatform, Platform) +
                       FormatSamTag(TagDescription, EncodeDescription());
    const std::pair<const std::string*, const std::string*> optional[] = {
        {&TagSequencingCenter, &sequencingCenter_},
        {&TagDate, &date_},
        {&TagFlowOrder, &flowOrder_},
        {&TagKeySequence, &keySequence_},
        {&TagLibrary, &library_},
        {&TagPrograms, &programs_},
        {&TagPredictedInsertSize, &predictedInsertSize_},
        {&TagMovieName, &movieName_},
        {&TagSample, &sample_}};
    for (const auto& [tag, value] : optional)
        if (!value->empty()) line += FormatSamTag(*tag, *value);
    // PM is always written; PlatformModelName throws if platformModel_ holds a value outside the
    // name list.
    line += FormatSamTag(TagPlatformModel, PlatformModelName(platformModel_));
    for (const auto& [tag, value] : customTags_)
        line += FormatSamTag(tag, value);
    return line;
}

std::string ReadGroupRecord::SequencingChemistry() const
{
    // An empty cache means no lookup has succeeded yet, so a failing lookup throws again on each
    // call, while a successful result is returned without further lookups.
    if (sequencingChemistry_.empty())
        sequencingChemistry_ =
            SequencingChemistryFromKits(bindingKit_, sequencingKit_, basecallerVersion_);
    return sequencingChemistry_;
}

std::string ReadGroupRecord::SequencingChemistryFromKits(const std::string& bindingKit,
                                                         const std::string& sequencingKit,
                                                         const std::string& basecallerVersion)
{
    const auto parts = Split(basecallerVersion, '.');
    if (parts.size() < 2)
        throw std::runtime_error{"basecaller version too short: " + basecallerVersion};
    const std::string version = parts[0] + '.' + parts[1];

    // A bundle row overrides a built-in row with the same keys.
    for (const ChemistryTable* table : {&BundleChemistryTable(), &BuiltInChemistryTable()})
        if (const std::string* found = FindChemistry(*table, bindingKit, sequencingKit, version))
            return *found;
    // Reading the bundle table may itself throw BundleChemistryMappingException before any
    // built-in row is tried. When no row matches, the exception carries the full version as given,
    // not the shortened one.
    throw InvalidSequencingChemistryException{bindingKit, sequencingKit, basecallerVersion};
}

std::string ReadGroupRecord::BaseFeatureTag(BaseFeature feature) const
{
    const auto found = baseFeatures_.find(feature);
    // A feature that was never set returns an empty string, the same as one set to an empty tag.
    return found == baseFeatures_.end() ? std::string{} : found->second;
}

// -- setters -----------------------------------------------------------------

#define QUORIN_RG_TEXT_SETTER(Name, field, assign)                                   \
    ReadGroupRecord& ReadGroupRecord::Set##Name(std::string value)                  \
    {                                                                               \
        internal::assign("Quorin::BAM::ReadGroupRecord::Set" #Name, field, std::move(value)); \
        return *this;                                                               \
    }

// Header fields refuse tabs and line ends; the description fields from ReadType on also refuse
// ';', because they end up inside the DS list.
QUORIN_RG_TEXT_SETTER(Id, id_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(SequencingCenter, sequencingCenter_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(Date, date_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(FlowOrder, flowOrder_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(KeySequence, keySequence_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(Library, library_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(Programs, programs_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(PredictedInsertSize, predictedInsertSize_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(MovieName, movieName_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(Sample, sample_, AssignHeaderValue)
QUORIN_RG_TEXT_SETTER(ReadType, readType_, AssignDescriptionValue)
QUORIN_RG_TEXT_SETTER(BindingKit, bindingKit_, AssignDescriptionValue)
QUORIN_RG_TEXT_SETTER(SequencingKit, sequencingKit_, AssignDescriptionValue)
QUORIN_RG_TEXT_SETTER(BasecallerVersion, basecallerVersion_, AssignDescriptionValue)
QUORIN_RG_TEXT_SETTER(FrameRateHz, frameRateHz_, AssignDescriptionValue)

#undef QUORIN_RG_TEXT_SETTER

ReadGroupRecord& ReadGroupRecord::SetPlatformModel(PlatformModelType model)
{
    // There is no range check here; an out-of-range model throws later from ToSamText.
    platformModel_ = model;
    return *this;
}

ReadGroupRecord& ReadGroupRecord::SetControl(bool control)
{
    control_ = control;
    return *this;
}

ReadGroupRecord& ReadGroupRecord::SetIpdCodec(FrameCodec codec, std::string tag)
{
    internal::CheckDescriptionValue("Quorin::BAM::ReadGroupRecord::SetIpdCodec", tag);
    ipdCodec_ = codec;
    // An empty tag selects the default "ip"; the codec is stored alongside the tag, so
    // EncodeDescription writes, for example, "Ipd:Frames=ip".
    baseFeatures_[BaseFeature::Ipd] = tag.empty() ? std::string{"ip"} : std::move(tag);
    return *this;
}

ReadGroupRecord& ReadGroupRecord::SetPulseWidthCodec(FrameCodec codec, std::string tag)
{
    internal::CheckDescriptionValue("Quorin::BAM::ReadGroupRecord::SetPulseWidthCodec", tag);
    pulseWidthCodec_ = codec;
    // Follows the same rule as SetIpdCodec, with "pw" as the default tag.
    baseFeatures_[BaseFeature::PulseWidth] = tag.empty() ? std::string{"pw"} : std::move(tag);
    return *this;
}

ReadGroupRecord& ReadGroupRecord::SetBaseFeatureTag(BaseFeature feature, std::string tag)
{
    internal::CheckDescriptionValue("Quorin::BAM::ReadGroupRecord::SetBaseFeatureTag", tag);
    // An empty tag is stored as is, and EncodeDescription then leaves it out of the description.
    baseFeatures_[feature] = std::move(tag);
    return *this;
}

ReadGroupRecord& ReadGroupRecord::SetBarcodeData(std::string file, std::string hash, uint64_t count,
                                                 BarcodeModeType mode, BarcodeQualityType quality)
{
    // Both strings are checked before anything is assigned, so a refused hash leaves all barcode
    // fields unchanged.
    internal::CheckDescriptionValue("Quorin::BAM::ReadGroupRecord::SetBarcodeData", file);
    internal::CheckDescriptionValue("Quorin::BAM::ReadGroupRecord::SetBarcodeData", hash);
    barcodeFile_ = std::move(file);
    barcodeHash_ = std::move(hash);
    barcodeCount_ = count;
    barcodeMode_ = mode;
    barcodeQuality_ = quality;
    hasBarcodeData_ = true;
    return *this;
}

ReadGroupRecord& ReadGroupRecord::ClearBarcodeData()
{
    barcodeFile_.clear();
    barcodeHash_.clear();
    barcodeCount_ = 0;
    barcodeMode_ = BarcodeModeType::None;
    barcodeQuality_ = BarcodeQualityType::None;
    // With the flag false, EncodeDescription writes no barcode items.
    hasBarcodeData_ = false;
    return *this;
}

ReadGroupRecord& ReadGroupRecord::SetCustomTags(std::map<std::string, std::string> tags)
{
    // PL and PM are in the list too, so neither can gain a second value through custom tags.
    internal::CheckCustomTags("Quorin::BAM::ReadGroupRecord::SetCustomTags", tags,
                              {TagId, TagSequencingCenter, TagDescription, TagDate, TagFlowOrder, TagKeySequence,
                               TagLibrary, TagPrograms, TagPredictedInsertSize, TagPlatform,
                               TagPlatformModel, TagMovieName, TagSample});
    customTags_ = std::move(tags);
    return *this;
}

bool operator==(const ReadGroupRecord& a, const ReadGroupRecord& b)
{
    // The chemistry cache takes no part: it only remembers a lookup.
    const auto fields = [](const ReadGroupRecord& r) {
        // std::tie compares the tuples member by member, so every listed field, custom tags
        // included, must match.
        return std::tie(r.id_, r.sequencingCenter_, r.date_, r.flowOrder_, r.keySequence_,
                        r.library_, r.programs_, r.predictedInsertSize_, r.movieName_, r.sample_,
                        r.platformModel_, r.readType_, r.bindingKit_, r.sequencingKit_,
                        r.basecallerVersion_, r.frameRateHz_, r.control_, r.ipdCodec_,
                        r.pulseWidthCodec_, r.hasBarcodeData_, r.barcodeFile_, r.barcodeHash_,
                        r.barcodeCount_, r.barcodeMode_, r.barcodeQuality_, r.baseFeatures_,
                        r.customTags_);
    };
    return fields(a) == fields(b);
}

std::string MakeReadGroupId(const std::string& movieName, const std::string& readType)
{
    // Joins the two parts with "//" and keeps the first 8 of the 32 hex digits, so the ID is
    // always 8 characters.
    return Md5HexDigest(movieName + "//" + readType).substr(0, 8);
}

std::string ReadGroupIdFromNumber(int32_t number)
{
    char text[16];
    // The number is printed as unsigned, so negatives wrap: 255 gives "000000ff" and -1 gives
    // "ffffffff", and 8 digits plus the NUL fit in 16 bytes.
    std::snprintf(text, sizeof text, "%08x", static_cast<uint32_t>(number));
    return text;
}

}  // namespace BAM
}  // namespace Quorin
