/*
 * Converts between the read group enums and their text names, and packs the read group's
 * description fields into the ';'-separated key=value list written as its DS tag. Each name array
 * is indexed by enum value, and MakeLookup builds the reverse map from the same array, so the
 * array order must match the enum values. EncodeDescription and DecodeDescription are the two
 * halves of a round trip: what one writes under a key, the other reads back, with the Ipd and
 * PulseWidth keys carrying their frame codec after a ':'.
 */
#include "quorin/bam/header/ReadGroupDescription.h"

#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "quorin/bam/header/ReadGroupRecord.h"
#include "quorin/bam/file/Split.h"

namespace Quorin {
namespace BAM {
namespace {

// Names indexed by enumeration value.
const char* const BaseFeatureNames[] = {
    "DeletionQV", "DeletionTag", "InsertionQV",  "MergeQV",        "SubstitutionQV", "SubstitutionTag",
    "Ipd",        "PulseWidth",  "PkMid",        "PkMean",         "PkMid2",         "PkMean2",
    "Label",      "LabelQV",     "AltLabel",     "AltLabelQV",     "PulseMergeQV",   "PulseCall",
    "PrePulseFrames", "PulseCallWidth", "StartFrame", "PulseExclusion"};
const char* const FrameCodecNames[] = {"Frames", "CodecV1"};
const char* const BarcodeModeNames[] = {"None", "Symmetric", "Asymmetric", "Tailed"};
const char* const BarcodeQualityNames[] = {"None", "Score", "Probability"};
const char* const PlatformModelNames[] = {"VANTA", "QM", "TALVEN"};

// Converts an enum to its name by position; a cast value outside the array, such as 5 for a
// four-name array, throws std::runtime_error with the given message.
template <typename Enum, std::size_t N>
std::string NameOf(Enum value, const char* const (&names)[N], const char* error)
{
    const auto index = static_cast<int32_t>(value);
    if (index < 0 || static_cast<std::size_t>(index) >= N) throw std::runtime_error{error};
    return names[index];
}

// Maps each name to the enum value equal to its index, so BarcodeModeNames gives "Tailed" -> 3.
template <typename Enum, std::size_t N>
std::unordered_map<std::string, Enum> MakeLookup(const char* const (&names)[N])
{
    std::unordered_map<std::string, Enum> lookup;
    for (std::size_t i = 0; i < N; ++i)
        lookup.emplace(names[i], static_cast<Enum>(i));
    return lookup;
}

// Keys of the description.
const std::string KeyReadType{"READTYPE"};
const std::string KeyBindingKit{"BINDINGKIT"};
const std::string KeySequencingKit{"SEQUENCINGKIT"};
const std::string KeyBasecallerVersion{"BASECALLERVERSION"};
const std::string KeyFrameRate{"FRAMERATEHZ"};
const std::string KeyControl{"CONTROL"};
const std::string KeyBarcodeFile{"BarcodeFile"};
const std::string KeyBarcodeHash{"BarcodeHash"};
const std::string KeyBarcodeCount{"BarcodeCount"};
const std::string KeyBarcodeMode{"BarcodeMode"};
const std::string KeyBarcodeQuality{"BarcodeQuality"};
const std::string BarcodePrefix{"Barcode"};
const std::string ControlTrue{"TRUE"};

// Adds ';' only between items, so the first call on an empty string writes no leading separator.
void AppendItem(std::string& description, const std::string& key, const std::string& value)
{
    if (!description.empty()) description += ';';
    description += key;
    description += '=';
    description += value;
}

}  // namespace

std::string BaseFeatureName(BaseFeature feature)
{
    return NameOf(feature, BaseFeatureNames, "unrecognized base feature");
}

namespace {

const std::unordered_map<std::string, BaseFeature>& BaseFeatureLookup()
{
    // Built once on first use and shared by BaseFeatureFromName and DecodeDescription; the latter
    // uses find, so unknown keys fall through instead of throwing.
    static const auto lookup = MakeLookup<BaseFeature>(BaseFeatureNames);
    return lookup;
}

}  // namespace

// at() throws std::out_of_range for an unknown name; the other FromName functions behave the same
// way.
BaseFeature BaseFeatureFromName(const std::string& name) { return BaseFeatureLookup().at(name); }

std::string FrameCodecName(FrameCodec codec)
{
    return NameOf(codec, FrameCodecNames, "unrecognized frame codec");
}

FrameCodec FrameCodecFromName(const std::string& name)
{
    static const auto lookup = MakeLookup<FrameCodec>(FrameCodecNames);
    return lookup.at(name);
}

std::string BarcodeModeName(BarcodeModeType mode)
{
    return NameOf(mode, BarcodeModeNames, "unrecognized barcode mode type");
}

BarcodeModeType BarcodeModeFromName(const std::string& name)
{
    static const auto lookup = MakeLookup<BarcodeModeType>(BarcodeModeNames);
    return lookup.at(name);
}

std::string BarcodeQualityName(BarcodeQualityType quality)
{
    return NameOf(quality, BarcodeQualityNames, "unrecognized barcode quality type");
}

BarcodeQualityType BarcodeQualityFromName(const std::string& name)
{
    static const auto lookup = MakeLookup<BarcodeQualityType>(BarcodeQualityNames);
    return lookup.at(name);
}

std::string PlatformModelName(PlatformModelType model)
{
    return NameOf(model, PlatformModelNames, "unrecognized platform model type");
}

PlatformModelType PlatformModelFromName(const std::string& name)
{
    static const auto lookup = MakeLookup<PlatformModelType>(PlatformModelNames);
    return lookup.at(name);
}

std::string ReadGroupRecord::EncodeDescription() const
{
    // READTYPE is always the first item, even when the read type is empty.
    std::string description = KeyReadType + '=' + readType_;

    for (const auto& [feature, tag] : baseFeatures_) {
        // The name is resolved before the empty-tag check, so an out-of-range feature throws even
        // when its tag is empty.
        std::string key = BaseFeatureName(feature);
        if (tag.empty()) continue;
        // Only Ipd and PulseWidth carry a codec suffix; for example, Ipd with CodecV1 and tag "ip"
        // becomes "Ipd:CodecV1=ip".
        if (feature == BaseFeature::Ipd)
            key += ':' + FrameCodecName(ipdCodec_);
        else if (feature == BaseFeature::PulseWidth)
            key += ':' + FrameCodecName(pulseWidthCodec_);
        AppendItem(description, key, tag);
    }

    const std::pair<const std::string*, const std::string*> optional[] = {
        {&KeyBindingKit, &bindingKit_},
        {&KeySequencingKit, &sequencingKit_},
        {&KeyBasecallerVersion, &basecallerVersion_},
        {&KeyFrameRate, &frameRateHz_}};
    for (const auto& [key, value] : optional)
        if (!value->empty()) AppendItem(description, *key, *value);

    // Control is written only when true, as "CONTROL=TRUE"; false leaves no item.
    if (control_) AppendItem(description, KeyControl, ControlTrue);

    if (hasBarcodeData_) {
        // Quality before mode, so a record with both invalid reports quality.
        const std::string quality = BarcodeQualityName(barcodeQuality_);
        const std::string mode = BarcodeModeName(barcodeMode_);
        char count[32];
        // The items follow in a fixed order (file, hash, count, mode, quality); a count of 96
        // yields ";BarcodeCount=96".
        std::snprintf(count, sizeof count, "%lu", static_cast<unsigned long>(barcodeCount_));
        AppendItem(description, KeyBarcodeFile, barcodeFile_);
        AppendItem(description, KeyBarcodeHash, barcodeHash_);
        AppendItem(description, KeyBarcodeCount, count);
        AppendItem(description, KeyBarcodeMode, mode);
        AppendItem(description, KeyBarcodeQuality, quality);
    }
    return description;
}

ReadGroupRecord& ReadGroupRecord::DecodeDescription(const std::string& description)
{
    const auto items = Split(description, ';');
    // An empty list returns before the barcode flag is recomputed, so hasBarcodeData_ keeps its
    // value; any field not named in the text also keeps its current value.
    if (items.empty()) return *this;

    bool seenFile = false, seenHash = false, seenCount = false, seenMode = false, seenQuality = false;

    for (const auto& item : items) {
        // Only the first '=' splits, so "BarcodeFile=a=b" keeps "a=b" as the value; items without
        // '=' are skipped.
        const auto equals = item.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = item.substr(0, equals);
        std::string value = item.substr(equals + 1);

        if (key == KeyReadType) {
            readType_ = std::move(value);
        } else if (key == KeyBindingKit) {
            bindingKit_ = std::move(value);
        } else if (key == KeySequencingKit) {
            sequencingKit_ = std::move(value);
        } else if (key == KeyBasecallerVersion) {
            basecallerVersion_ = std::move(value);
        } else if (key == KeyFrameRate) {
            frameRateHz_ = std::move(value);
        } else if (key == KeyControl) {
            // Any value other than exactly "TRUE" clears the flag, including "true".
            control_ = (value == ControlTrue);
        } else if (key.compare(0, BarcodePrefix.size(), BarcodePrefix) != 0) {
            // Keys starting with "Barcode" skip this branch and go to the barcode checks below;
            // other keys are tried first as plain feature names.
            const auto feature = BaseFeatureLookup().find(key);
            if (feature != BaseFeatureLookup().end()) {
                baseFeatures_[feature->second] = std::move(value);
                continue;
            }
            // "Ipd:<codec>" and "PulseWidth:<codec>" also name the codec.
            const auto parts = Split(key, ':');
            // Keys with no ':' or more than one, and unknown prefixes, are ignored; an unknown
            // codec name throws from FrameCodecFromName.
            if (parts.size() != 2) continue;
            if (parts[0] == BaseFeatureName(BaseFeature::Ipd)) {
                ipdCodec_ = FrameCodecFromName(parts[1]);
                baseFeatures_[BaseFeature::Ipd] = std::move(value);
            } else if (parts[0] == BaseFeatureName(BaseFeature::PulseWidth)) {
                pulseWidthCodec_ = FrameCodecFromName(parts[1]);
                baseFeatures_[BaseFeature::PulseWidth] = std::move(value);
            }
        } else if (key == KeyBarcodeFile) {
            barcodeFile_ = std::move(value);
            seenFile = true;
        } else if (key == KeyBarcodeHash) {
            barcodeHash_ = std::move(value);
            seenHash = true;
        } else if (key == KeyBarcodeCount) {
            // std::stoul throws std::invalid_argument or std::out_of_range on a non-numeric or
            // too-large count, which ends the decode with the earlier items already stored.
            barcodeCount_ = std::stoul(value, nullptr, 10);
            seenCount = true;
        } else if (key == KeyBarcodeMode) {
            barcodeMode_ = BarcodeModeFromName(value);
            seenMode = true;
        } else if (key == KeyBarcodeQuality) {
            barcodeQuality_ = BarcodeQualityFromName(value);
            seenQuality = true;
        }
    }

    // Barcode data counts as present only when all five barcode keys appeared; a list lacking
    // BarcodeHash leaves the flag false even though the other four values were stored.
    hasBarcodeData_ = seenFile && seenHash && seenCount && seenMode && seenQuality;
    return *this;
}

}  // namespace BAM
}  // namespace Quorin
