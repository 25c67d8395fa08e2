#include "Probe.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>

#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/filter/QriFilterQuery.h>

// The records that an input's own dataset filters select, read through the
// read indexes of its BAM files: their names in delivery order, or with
// --count how many there are.
PROBE_COMMAND("select", "INPUT [--count]", [](const Probe::Args& args) {
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--count")) {
        std::cerr << "usage: select INPUT [--count]\n";
        return 1;
    }
    const bool countOnly = args.size() == 2;

    const Quorin::BAM::DataSetDocument dataset{args[0]};
    Quorin::BAM::QriFilterQuery query{dataset};
    uint64_t count = 0;
    for (const Quorin::BAM::BamRecord& record : query) {
        if (!countOnly)
            std::cout << record.FullName() << '\n';
        ++count;
    }
    if (countOnly)
        std::cout << count << '\n';
    return 0;
});
