#include "Probe.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <quorin/bam/file/BamInput.h>
#include <quorin/bam/index/QriIndexData.h>

namespace {

using Quorin::BAM::QriIndexData;
using Quorin::BAM::QriSectionBits;

// One cell per column: "+" keeps 8-bit values from printing as characters.
template <typename T>
void Cell(std::ostream& out, const std::vector<T>& column, size_t row)
{
    // Unary plus promotes char-sized values to int, so they print as numbers.
    out << '\t' << +column[row];
}

void DumpRow(std::ostream& out, const QriIndexData& index, size_t row)
{
    const auto& b = index.basicData;
    // rgId goes first with no tab before it, while each Cell writes its own leading tab.
    out << b.rgId[row];
    Cell(out, b.qStart, row);
    Cell(out, b.qEnd, row);
    Cell(out, b.holeNumber, row);
    Cell(out, b.readQual, row);
    Cell(out, b.ctxt_flag, row);
    Cell(out, b.fileOffset, row);
    // The mapped and barcode blocks print only when their section bit is set. Their order must
    // match the "columns" header written by dump-qri.
    if (index.sections & QriSectionBits::MAPPED) {
        const auto& m = index.mappedData;
        Cell(out, m.tId, row);
        Cell(out, m.tStart, row);
        Cell(out, m.tEnd, row);
        Cell(out, m.aStart, row);
        Cell(out, m.aEnd, row);
        Cell(out, m.revStrand, row);
        Cell(out, m.nM, row);
        Cell(out, m.nMM, row);
        Cell(out, m.mapQV, row);
    }
    if (index.sections & QriSectionBits::BARCODE) {
        const auto& c = index.barcodeData;
        Cell(out, c.bc_forward, row);
        Cell(out, c.bc_reverse, row);
        Cell(out, c.bc_qual, row);
    }
    out << '\n';
}

}  // namespace

// Builds BAM.qri as the programs do; exit status 1 with the message on error.
PROBE_COMMAND("index", "BAM", [](const Probe::Args& args) {
    if (args.size() != 1)
        throw std::invalid_argument{"index: expected one BAM file"};
    // Only errors from building the index become exit status 1 with the message. A wrong argument
    // count still throws.
    try {
        Quorin::BAM::BamInput{args[0]}.CreateQriFile();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
});

// The header fields, the reference ranges ("reference" tId beginRow endRow),
// a "columns" line naming the columns present, then one line per row. Values
// print as stored: the unsigned columns show -1 as 4294967295.
PROBE_COMMAND("dump-qri", "QRI", [](const Probe::Args& args) {
    if (args.size() != 1)
        throw std::invalid_argument{"dump-qri: expected one QRI file"};
    const QriIndexData index{args[0]};
    // The dump is built in a string stream and written at once, so an exception partway through
    // prints nothing.
    std::ostringstream out;
    char version[16];
    // The version prints as "0x" plus eight zero-padded hex digits, which fits in the 16-byte
    // buffer with its terminator.
    std::snprintf(version, sizeof version, "0x%08x", index.version);
    out << "version\t" << version << '\n'
        << "sections\t" << index.sections << '\n'
        << "numReads\t" << index.numReads << '\n';
    for (const auto& range : index.referenceData.ranges)
        out << "reference\t" << range.tId << '\t' << range.beginRow << '\t' << range.endRow << '\n';
    out << "columns\trgId\tqStart\tqEnd\tholeNumber\treadQual\tctxt_flag\tfileOffset";
    if (index.sections & QriSectionBits::MAPPED)
        out << "\ttId\ttStart\ttEnd\taStart\taEnd\trevStrand\tnM\tnMM\tmapQV";
    if (index.sections & QriSectionBits::BARCODE) out << "\tbc_forward\tbc_reverse\tbc_qual";
    out << '\n';
    // Rows run from 0 to numReads, the count stored in the header.
    for (size_t row = 0; row < index.numReads; ++row)
        DumpRow(out, index, row);
    std::cout << out.str();
    return 0;
});
