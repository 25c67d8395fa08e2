#pragma once

// The columns of each section in file order with their labels, for code that
// treats every column of a section alike (loading, saving, checking).
// Works on const and mutable sections alike.

namespace Quorin {
namespace BAM {
namespace internal {

template <typename Basic, typename F>
void ForEachBasicColumn(Basic& data, F&& f)
{
    f("BasicData.rgId", data.rgId);
    f("BasicData.qStart", data.qStart);
    f("BasicData.qEnd", data.qEnd);
    f("BasicData.holeNumber", data.holeNumber);
    f("BasicData.readQual", data.readQual);
    f("BasicData.ctxt_flag", data.ctxt_flag);
    f("BasicData.fileOffset", data.fileOffset);
}

template <typename Mapped, typename F>
void ForEachMappedColumn(Mapped& data, F&& f)
{
    f("MappedData.tId", data.tId);
    f("MappedData.tStart", data.tStart);
    f("MappedData.tEnd", data.tEnd);
    f("MappedData.aStart", data.aStart);
    f("MappedData.aEnd", data.aEnd);
    f("MappedData.revStrand", data.revStrand);
    f("MappedData.nM", data.nM);
    f("MappedData.nMM", data.nMM);
    f("MappedData.mapQV", data.mapQV);
}

template <typename Barcode, typename F>
void ForEachBarcodeColumn(Barcode& data, F&& f)
{
    f("BarcodeData.bc_forward", data.bc_forward);
    f("BarcodeData.bc_reverse", data.bc_reverse);
    f("BarcodeData.bc_qual", data.bc_qual);
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
