#pragma once

#include <cstdint>
#include <string>

// The enumerations that a read group's description (the @RG "DS" text) and its
// @RG line use, with their fixed names. Name-to-value lookups are exact and
// case-sensitive and throw std::out_of_range for an unknown name; value-to-name
// conversions throw std::runtime_error for a value outside the enumeration.

namespace Quorin {
namespace BAM {

/// The per-base and per-pulse data tracks a read group can declare.
enum class BaseFeature : int32_t
{
    DeletionQV = 0,
    DeletionTag = 1,
    InsertionQV = 2,
    MergeQV = 3,
    SubstitutionQV = 4,
    SubstitutionTag = 5,
    Ipd = 6,
    PulseWidth = 7,
    PkMid = 8,
    PkMean = 9,
    PkMid2 = 10,
    PkMean2 = 11,
    Label = 12,
    LabelQV = 13,
    AltLabel = 14,
    AltLabelQV = 15,
    PulseMergeQV = 16,
    PulseCall = 17,
    PrePulseFrames = 18,
    PulseCallWidth = 19,
    StartFrame = 20,
    PulseExclusion = 21
};

/// How frame counts (inter-pulse durations, pulse widths) are stored.
enum class FrameCodec : int32_t
{
    Frames = 0,   // raw 16-bit frame counts
    CodecV1 = 1   // 8-bit lossy codes
};

enum class BarcodeModeType : int32_t
{
    None = 0,
    Symmetric = 1,
    Asymmetric = 2,
    Tailed = 3
};

enum class BarcodeQualityType : int32_t
{
    None = 0,
    Score = 1,
    Probability = 2
};

/// The instrument model of the @RG "PM" tag.
enum class PlatformModelType : int32_t
{
    VANTA = 0,
    QM = 1,
    TALVEN = 2
};

/// Throws std::runtime_error "unrecognized base feature".
std::string BaseFeatureName(BaseFeature feature);
BaseFeature BaseFeatureFromName(const std::string& name);

/// Throws std::runtime_error "unrecognized frame codec".
std::string FrameCodecName(FrameCodec codec);
FrameCodec FrameCodecFromName(const std::string& name);

/// Throws std::runtime_error "unrecognized barcode mode type".
std::string BarcodeModeName(BarcodeModeType mode);
BarcodeModeType BarcodeModeFromName(const std::string& name);

/// Throws std::runtime_error "unrecognized barcode quality type".
std::string BarcodeQualityName(BarcodeQualityType quality);
BarcodeQualityType BarcodeQualityFromName(const std::string& name);

/// Throws std::runtime_error "unrecognized platform model type".
std::string PlatformModelName(PlatformModelType model);
PlatformModelType PlatformModelFromName(const std::string& name);

}  // namespace BAM
}  // namespace Quorin
