// Whitelists: the file of ZMW and subread names the read-set filter loads,
// then asked about the records of a small BAM file.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Quorin;
    FuzzSupport::QuietLogging();
    static const std::vector<BAM::BamRecord> records = [] {
        std::vector<BAM::BamRecord> all;
        BAM::BamReader reader{FuzzSupport::SmallBam()};
        BAM::BamRecord record;
        while (reader.GetNext(record))
            all.push_back(record);
        return all;
    }();

    const std::string path = FuzzSupport::WriteScratchFile("list.txt", data, size);
    FuzzSupport::Refusable([&] {
        CLI::Results results{FuzzSupport::ProgramInterface(0)};
        results.StoreValue("whitelist", path);
        Tarsel::DataSet reads{results, 100, std::nullopt};
        for (const auto& record : records)
            FuzzSupport::Refusable([&] { reads.IsWhitelisted(record); });
    });
    return 0;
}
