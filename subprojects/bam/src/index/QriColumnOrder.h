#pragma once

// The columns of each section in file order with their labels, for code that
// treats every column of a section alike (loading, saving, checking,
// merging). `f` gets the label and the same column of every section given,
// const or mutable.

namespace Quorin {
namespace BAM {
namespace internal {

template <typename F, typename... Basic>
void ForEachBasicColumn(F&& f, Basic&... data)
{
    f("BasicData.rgId", data.rgId...);
    f("BasicData.qStart", data.qStart...);
    f("BasicData.qEnd", data.qEnd...);
    f("BasicData.holeNumber", data.holeNumber...);
    f("BasicData.readQual", data.readQual...);
    f("BasicData.ctxt_flag", data.ctxt_flag...);
    f("BasicData.fileOffset", data.fileOffset...);
}

template <typename F, typename... Mapped>
void ForEachMappedColumn(F&& f, Mapped&... data)
{
    f("MappedData.tId", data.tId...);
    f("MappedData.tStart", data.tStart...);
    f("MappedData.tEnd", data.tEnd...);
    f("MappedData.aStart", data.aStart...);
    f("MappedData.aEnd", data.aEnd...);
    f("MappedData.revStrand", data.revStrand...);
    f("MappedData.nM", data.nM...);
    f("MappedData.nMM", data.nMM...);
    f("MappedData.mapQV", data.mapQV...);
}

template <typename F, typename... Barcode>
void ForEachBarcodeColumn(F&& f, Barcode&... data)
{
    f("BarcodeData.bc_forward", data.bc_forward...);
    f("BarcodeData.bc_reverse", data.bc_reverse...);
    f("BarcodeData.bc_qual", data.bc_qual...);
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
