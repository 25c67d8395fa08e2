#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "quorin/bam/header/ReadGroupDescription.h"

namespace Quorin {
namespace BAM {

/// One @RG line of a BAM header: a read group with the sequencing metadata of
/// its movie. Most of the metadata travels in the description (the "DS" tag,
/// see EncodeDescription); the chemistry name is derived from the kits.
class ReadGroupRecord
{
public:
    /// Every field at its default: read type "UNKNOWN", platform model TALVEN,
    /// both frame codecs CodecV1, no barcode data.
    ReadGroupRecord() = default;

    /// The given ID, every other field at its default.
    explicit ReadGroupRecord(std::string id);

    /// ID = MakeReadGroupId(movieName, readType), the movie name as PU.
    ReadGroupRecord(std::string movieName, std::string readType,
                    PlatformModelType platformModel = PlatformModelType::TALVEN);

    /// Parses one whole "@RG" line (prefix and its tab included, no line end).
    /// Throws std::out_of_range for a line shorter than four characters, a
    /// field shorter than three, or an unknown PM name; errors of
    /// DecodeDescription pass through.
    static ReadGroupRecord FromSamText(const std::string& line);

    /// The "@RG" line without a line end. Throws std::runtime_error for an
    /// enumeration value without a name.
    std::string ToSamText() const;

    /// The description text ("DS") of this record; see ReadGroupDescription.h
    /// for the enumerations. Throws std::runtime_error for an enumeration
    /// value without a name.
    std::string EncodeDescription() const;

    /// Sets the fields named by a description text. Fields whose keys are
    /// absent keep their values, except the barcode data flag, which is set
    /// only when all five barcode keys are present. Throws std::out_of_range
    /// for an unknown codec, barcode mode or barcode quality name, and the
    /// std::stoul errors for a bad barcode count.
    ReadGroupRecord& DecodeDescription(const std::string& description);

    /// The chemistry name of the kits and basecaller version, looked up once
    /// and cached (the cache is not cleared when the kits change later).
    /// Errors of SequencingChemistryFromKits pass through and leave the cache
    /// empty.
    std::string SequencingChemistry() const;

    /// The chemistry name of a binding kit, sequencing kit and basecaller
    /// version (cut to major.minor): the chemistry bundle's table first, then
    /// the built-in table. Throws std::runtime_error "basecaller version too
    /// short: ..." for a version without a minor part and
    /// InvalidSequencingChemistryException when no row matches.
    static std::string SequencingChemistryFromKits(const std::string& bindingKit,
                                                   const std::string& sequencingKit,
                                                   const std::string& basecallerVersion);

    // -- fields -------------------------------------------------------------
    const std::string& Id() const { return id_; }
    const std::string& SequencingCenter() const { return sequencingCenter_; }
    const std::string& Date() const { return date_; }
    const std::string& FlowOrder() const { return flowOrder_; }
    const std::string& KeySequence() const { return keySequence_; }
    const std::string& Library() const { return library_; }
    const std::string& Programs() const { return programs_; }
    const std::string& PredictedInsertSize() const { return predictedInsertSize_; }
    const std::string& MovieName() const { return movieName_; }
    const std::string& Sample() const { return sample_; }
    PlatformModelType PlatformModel() const { return platformModel_; }
    const std::string& ReadType() const { return readType_; }
    const std::string& BindingKit() const { return bindingKit_; }
    const std::string& SequencingKit() const { return sequencingKit_; }
    const std::string& BasecallerVersion() const { return basecallerVersion_; }
    const std::string& FrameRateHz() const { return frameRateHz_; }
    bool Control() const { return control_; }
    FrameCodec IpdCodec() const { return ipdCodec_; }
    FrameCodec PulseWidthCodec() const { return pulseWidthCodec_; }
    bool HasBarcodeData() const { return hasBarcodeData_; }
    const std::string& BarcodeFile() const { return barcodeFile_; }
    const std::string& BarcodeHash() const { return barcodeHash_; }
    uint64_t BarcodeCount() const { return barcodeCount_; }
    BarcodeModeType BarcodeMode() const { return barcodeMode_; }
    BarcodeQualityType BarcodeQuality() const { return barcodeQuality_; }
    const std::map<BaseFeature, std::string>& BaseFeatureTags() const { return baseFeatures_; }
    bool HasBaseFeature(BaseFeature feature) const { return baseFeatures_.count(feature) > 0; }
    /// The tag of a base feature; empty when the feature is absent.
    std::string BaseFeatureTag(BaseFeature feature) const;
    const std::map<std::string, std::string>& CustomTags() const { return customTags_; }

    // Setters refuse texts holding a tab or a line end, and texts that travel
    // in the description also ';' (std::invalid_argument), so that no value
    // can add fields to the line it is written into.
    ReadGroupRecord& SetId(std::string id);
    ReadGroupRecord& SetSequencingCenter(std::string center);
    ReadGroupRecord& SetDate(std::string date);
    ReadGroupRecord& SetFlowOrder(std::string flowOrder);
    ReadGroupRecord& SetKeySequence(std::string keySequence);
    ReadGroupRecord& SetLibrary(std::string library);
    ReadGroupRecord& SetPrograms(std::string programs);
    ReadGroupRecord& SetPredictedInsertSize(std::string size);
    ReadGroupRecord& SetMovieName(std::string movieName);
    ReadGroupRecord& SetSample(std::string sample);
    ReadGroupRecord& SetPlatformModel(PlatformModelType model);
    ReadGroupRecord& SetReadType(std::string readType);
    ReadGroupRecord& SetBindingKit(std::string kit);
    ReadGroupRecord& SetSequencingKit(std::string kit);
    ReadGroupRecord& SetBasecallerVersion(std::string version);
    ReadGroupRecord& SetFrameRateHz(std::string frameRate);
    ReadGroupRecord& SetControl(bool control);
    /// IPD codec = codec and the Ipd base-feature tag = tag, or "ip" when empty.
    ReadGroupRecord& SetIpdCodec(FrameCodec codec, std::string tag = {});
    /// Pulse-width codec = codec and the PulseWidth tag = tag, or "pw" when empty.
    ReadGroupRecord& SetPulseWidthCodec(FrameCodec codec, std::string tag = {});
    ReadGroupRecord& SetBaseFeatureTag(BaseFeature feature, std::string tag);
    /// Sets the five barcode fields and marks the barcode data present.
    ReadGroupRecord& SetBarcodeData(std::string file, std::string hash, uint64_t count,
                                    BarcodeModeType mode, BarcodeQualityType quality);
    /// Marks the barcode data absent and resets the five fields.
    ReadGroupRecord& ClearBarcodeData();
    ReadGroupRecord& SetCustomTags(std::map<std::string, std::string> tags);

    /// Every field but the chemistry cache.
    friend bool operator==(const ReadGroupRecord& a, const ReadGroupRecord& b);
    friend bool operator!=(const ReadGroupRecord& a, const ReadGroupRecord& b) { return !(a == b); }

private:
    std::string id_;
    std::string sequencingCenter_;
    std::string date_;
    std::string flowOrder_;
    std::string keySequence_;
    std::string library_;
    std::string programs_;
    std::string predictedInsertSize_;
    std::string movieName_;
    std::string sample_;
    PlatformModelType platformModel_ = PlatformModelType::TALVEN;
    std::string readType_ = "UNKNOWN";
    std::string bindingKit_;
    std::string sequencingKit_;
    std::string basecallerVersion_;
    mutable std::string sequencingChemistry_;
    std::string frameRateHz_;
    bool control_ = false;
    FrameCodec ipdCodec_ = FrameCodec::CodecV1;
    FrameCodec pulseWidthCodec_ = FrameCodec::CodecV1;
    bool hasBarcodeData_ = false;
    std::string barcodeFile_;
    std::string barcodeHash_;
    uint64_t barcodeCount_ = 0;
    BarcodeModeType barcodeMode_ = BarcodeModeType::None;
    BarcodeQualityType barcodeQuality_ = BarcodeQualityType::None;
    std::map<BaseFeature, std::string> baseFeatures_;
    std::map<std::string, std::string> customTags_;
};

/// The conventional read-group ID of a movie and read type: the first eight
/// hexadecimal digits of the MD5 digest of movieName + "//" + readType.
std::string MakeReadGroupId(const std::string& movieName, const std::string& readType);

/// A read-group ID number as eight lower-case hexadecimal digits (a negative
/// number as its 32-bit two's-complement pattern).
std::string ReadGroupIdFromNumber(int32_t number);

}  // namespace BAM
}  // namespace Quorin
