#include "AbstractDataSet.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/file/Split.h>
#include <quorin/logging/Logging.h>

#include "run/Options.h"

namespace Quorin {
namespace Tarsel {

AbstractDataSet::AbstractDataSet(const CLI::Results& results, const uint64_t maxReads,
                                 const std::optional<BarcodePair>& barcodes)
    : maxReads_{maxReads}
    , minLength_{results["min_length"].get<uint32_t>()}
    , maxLength_{results["max_length"].get<uint32_t>()}
    , minReadScore_{results["min_read_score"].get<float>()}
    , minSnr_{results["min_snr"].get<float>()}
    , minBarcodeScore_{results["min_barcode_score"].get<uint64_t>()}
    , fullLength_{results["full_length"].get<bool>()}
    , rngSeed_{results["rng_seed"].get<int32_t>()}
    , readThreads_{static_cast<size_t>(NumThreads(results))}
    , sampleBarcodes_{barcodes}
    , barcodeName_{barcodes ? barcodes->Name : std::string{"0"}}
    , logPrefix_{barcodes ? "barcode '" + barcodes->Name + "', " : std::string{}}
{
    ReadWhiteList(results["whitelist"].get<std::string>());
}

AbstractDataSet::~AbstractDataSet() = default;

void AbstractDataSet::ReadWhiteList(const std::string& path)
{
    if (path == "None") return;

    size_t numZmws = 0;
    size_t numSubreads = 0;
    std::ifstream in{path};
    // A directory opens as a stream but yields no line; it is no more a
    // whitelist than a missing file, and must not pass for an empty one.
    std::error_code error;
    if (!in || std::filesystem::is_directory(path, error)) {
        QR_LOG_ERROR << "Unable to open whitelist file '" << path << "'";
    } else {
        // A file whose first line is a FASTA header is a FASTA whitelist: the
        // record names (the first word of each header) are the ids, and the
        // sequence lines are passed over.
        std::optional<bool> fasta;
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                line.pop_back();
            if (line.empty()) continue;
            if (!fasta) fasta = line.front() == '>';
            if (*fasta) {
                if (line.front() != '>') continue;
                std::istringstream header{line.substr(1)};
                line.clear();
                header >> line;
            }
            // A ZMW id (movie/hole) stands for every subread of the ZMW; a
            // subread id (movie/hole/start_end) for exactly that record.
            const size_t numParts =
                !line.empty() && line.front() == 'm' ? BAM::Split(line, '/').size() : 0;
            if (numParts == 2)
                ++numZmws;
            else if (numParts == 3)
                ++numSubreads;
            else
                throw std::runtime_error("Not a valid ZMW or Subread: '" + line + "'");
            whitelist_.insert(line);
        }
    }
    QR_LOG_DEBUG << "Using a whitelist filter with " << numZmws << " ZMWs and " << numSubreads
                 << " subreads";
}

bool AbstractDataSet::IsWhitelisted(const BAM::BamRecord& record) const
{
    const std::string zmwId = record.MovieName() + "/" + std::to_string(record.HoleNumber());
    if (whitelist_.count(zmwId) != 0) return true;
    return whitelist_.count(record.FullName()) != 0;
}

}  // namespace Tarsel
}  // namespace Quorin
