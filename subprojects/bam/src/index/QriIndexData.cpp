/*
 * Loads and saves a whole QRI index file. Loading checks the ".QRI" extension and the four magic
 * bytes, reads the 32-byte header, then reads the basic columns and, as the section bits allow,
 * the mapped columns, reference ranges and barcode columns, in that order. Columns are visited
 * through the ForEach*Column lists, so reading and writing share one order. A load fills a
 * separate object and moves it in only at the end, so a throw leaves the current contents
 * untouched. Saving checks every column's length against numReads, writes in the same order into a
 * temporary file, and commits it last.
 */
#include "quorin/bam/index/QriIndexData.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <stdexcept>
#include <utility>

#include <htslib/bgzf.h>

#include "QriColumnOrder.h"
#include "QriFileIo.h"

namespace Quorin {
namespace BAM {

namespace {

// Lets unique_ptr close the read handle on every exit path, including a throw.
struct BgzfCloser
{
    void operator()(BGZF* bgzf) const noexcept { bgzf_close(bgzf); }
};

bool HasQriExtension(const std::string& name)
{
    static const std::string extension{".QRI"};
    if (name.size() < extension.size()) return false;
    // Compares from the end of the name and upper-cases only the name's characters. For example,
    // "a.qri" and "a.QRI" match, while "a.qri.gz" does not. The size check above keeps the reverse
    // walk within the name.
    return std::equal(extension.rbegin(), extension.rend(), name.rbegin(),
                      [](char expected, char c) {
                          return expected == std::toupper(static_cast<unsigned char>(c));
                      });
}

// The reverse of PutLittleEndian. For example, bytes 02 01 with width 2 give 0x0102.
uint64_t GetLittleEndian(const uint8_t* in, size_t width)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}

void ReadReferenceRanges(BGZF* bgzf, std::vector<QriReferenceRange>& ranges,
                         const std::string& fileName)
{
    static const std::string label{"QriReferenceRanges"};
    std::array<uint8_t, 12> bytes;
    // The 4-byte entry count comes first. The 12-byte buffer is then reused for each entry.
    if (!internal::ReadQriBytes(bgzf, bytes.data(), 4, label, fileName))
        throw std::runtime_error{"QRI index error: " + fileName + " ends inside " + label};
    const uint32_t count = static_cast<uint32_t>(GetLittleEndian(bytes.data(), 4));
    ranges.clear();
    // Entries are taken one at a time: the count alone reserves nothing.
    for (uint32_t i = 0; i < count; ++i) {
        if (!internal::ReadQriBytes(bgzf, bytes.data(), bytes.size(), label, fileName))
            throw std::runtime_error{"QRI index error: " + fileName + " ends inside " + label};
        ranges.emplace_back(static_cast<uint32_t>(GetLittleEndian(bytes.data(), 4)),
                            static_cast<uint32_t>(GetLittleEndian(bytes.data() + 4, 4)),
                            static_cast<uint32_t>(GetLittleEndian(bytes.data() + 8, 4)));
    }
}

}  // namespace

QriIndexData::QriIndexData() = default;

QriIndexData::QriIndexData(std::string name) : fileName{std::move(name)} { LoadFromFile(fileName); }

void QriIndexData::LoadFromFile(const std::string& name)
{
    if (!HasQriExtension(name)) throw std::runtime_error{"unsupported file extension on " + name};

    const std::unique_ptr<BGZF, BgzfCloser> file{bgzf_open(name.c_str(), "rb")};
    if (!file) throw std::runtime_error{"could not open QRI file: " + name + "for reading"};
    BGZF* const bgzf = file.get();

    std::array<uint8_t, internal::QRI_HEADER_SIZE> header;
    // The magic is read with bgzf_read directly, so a short, unreadable or different file gets the
    // "unknown format" message. A negative return also fails the size comparison.
    const ssize_t magicRead = bgzf_read(bgzf, header.data(), internal::QRI_MAGIC.size());
    if (magicRead != static_cast<ssize_t>(internal::QRI_MAGIC.size()) ||
        !std::equal(internal::QRI_MAGIC.begin(), internal::QRI_MAGIC.end(), header.begin()))
        throw std::runtime_error{"expected QRI file, found unknown format instead"};
    // 32 - 4 = 28 header bytes remain.
    const size_t rest = header.size() - internal::QRI_MAGIC.size();
    if (!internal::ReadQriBytes(bgzf, header.data() + internal::QRI_MAGIC.size(), rest, "the header",
                                name))
        throw std::runtime_error{"QRI index error: " + name + " ends inside the header"};

    // Filled aside and taken over only once the whole file has been read.
    QriIndexData loaded;
    loaded.version = static_cast<uint32_t>(GetLittleEndian(&header[4], 4));
    loaded.sections = static_cast<uint16_t>(GetLittleEndian(&header[8], 2));
    loaded.numReads = static_cast<uint32_t>(GetLittleEndian(&header[10], 4));
    const uint32_t n = loaded.numReads;

    // With zero reads no section is read, whatever the section bits say. SaveToFile likewise
    // writes none in that case, so the two stay in step.
    if (n != 0) {
        const auto readColumn = [&](const char* label, auto& column) {
            internal::ReadQriColumn(bgzf, column, n, label, name);
        };
        // Confirms after reading that each column holds exactly n values.
        const auto checkColumn = [&](const char* label, const auto& column) {
            CheckColumnLength(label, n, column.size());
        };
        internal::ForEachBasicColumn(readColumn, loaded.basicData);
        internal::ForEachBasicColumn(checkColumn, loaded.basicData);
        if (loaded.sections & QriSectionBits::MAPPED) {
            internal::ForEachMappedColumn(readColumn, loaded.mappedData);
            internal::ForEachMappedColumn(checkColumn, loaded.mappedData);
        }
        // The reference section carries its own entry count rather than n.
        if (loaded.sections & QriSectionBits::REFERENCE)
            ReadReferenceRanges(bgzf, loaded.referenceData.ranges, name);
        if (loaded.sections & QriSectionBits::BARCODE) {
            internal::ForEachBarcodeColumn(readColumn, loaded.barcodeData);
            internal::ForEachBarcodeColumn(checkColumn, loaded.barcodeData);
        }
    }

    // Reached only after every read succeeded. fileName is not changed here, and
    // basicData.fileNumber arrives empty because it is not stored in the file.
    version = loaded.version;
    sections = loaded.sections;
    numReads = loaded.numReads;
    barcodeData = std::move(loaded.barcodeData);
    mappedData = std::move(loaded.mappedData);
    referenceData = std::move(loaded.referenceData);
    basicData = std::move(loaded.basicData);
}

void QriIndexData::SaveToFile(const std::string& name) const
{
    // Writes go to a temporary file, so the target is untouched until Commit.
    internal::QriOutputFile output{name, "wb", "could not open QRI file: " + name + "for writing"};
    BGZF* const bgzf = output.Bgzf();
    internal::WriteQriHeader(bgzf, version, sections, numReads);

    if (numReads != 0) {
        // Every column of a section is checked before any of it is written. A mismatch throws, and
        // the unwound output then removes its temporary file.
        const auto checkColumn = [&](const char* label, const auto& column) {
            CheckColumnLength(label, numReads, column.size());
        };
        const auto writeColumn = [&](const char*, const auto& column) {
            internal::WriteQriValues(bgzf, column.data(), column.size());
        };
        internal::ForEachBasicColumn(checkColumn, basicData);
        internal::ForEachBasicColumn(writeColumn, basicData);
        if (sections & QriSectionBits::MAPPED) {
            internal::ForEachMappedColumn(checkColumn, mappedData);
            internal::ForEachMappedColumn(writeColumn, mappedData);
        }
        if (sections & QriSectionBits::REFERENCE)
            internal::WriteQriReferenceRanges(bgzf, referenceData.ranges);
        if (sections & QriSectionBits::BARCODE) {
            internal::ForEachBarcodeColumn(checkColumn, barcodeData);
            internal::ForEachBarcodeColumn(writeColumn, barcodeData);
        }
    }
    // Only now does the new index replace any file at `name`.
    output.Commit();
}

QriIndexData LoadQriIndexData(const std::string& fileName)
{
    QriIndexData index;
    index.LoadFromFile(fileName);
    return index;
}

void CheckColumnLength(const std::string& label, size_t expected, size_t actual)
{
    // For example: "expected 10 records in BasicData.qEnd field, but found 9 instead".
    if (expected != actual)
        throw std::runtime_error{"QRI index error: expected " + std::to_string(expected) +
                                 " records in " + label + " field, but found " +
                                 std::to_string(actual) + " instead"};
}

}  // namespace BAM
}  // namespace Quorin
