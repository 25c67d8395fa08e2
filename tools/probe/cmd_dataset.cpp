#include "Probe.h"
#include "ProbeSupport.h"

#include <iostream>
#include <stdexcept>

#include <quorin/bam/record/BamRecord.h>
#include <quorin/bam/dataset/DataSetDocument.h>
#include <quorin/bam/file/EntireFileQuery.h>
#include <quorin/bam/file/FastaReader.h>

using Probe::RequireArgs;

// The names of all records of all BAM files of the input, in query order.
PROBE_COMMAND("names", "INPUT", [](const Probe::Args& args) {
    RequireArgs(args, 1, "names INPUT");
    const Quorin::BAM::DataSetDocument doc{args[0]};
    Quorin::BAM::EntireFileQuery query{doc};
    for (const Quorin::BAM::BamRecord& record : query)
        std::cout << record.FullName() << '\n';
    return 0;
});

// The resolved paths of the input's BAM files.
PROBE_COMMAND("resources", "INPUT", [](const Probe::Args& args) {
    RequireArgs(args, 1, "resources INPUT");
    const Quorin::BAM::DataSetDocument doc{args[0]};
    for (const Quorin::BAM::BamInput& bam : doc.ResolvedBamFiles())
        std::cout << bam.Filename() << '\n';
    return 0;
});

// "<name>\t<bases>" for every record of a FASTA file.
PROBE_COMMAND("fasta", "FILE", [](const Probe::Args& args) {
    RequireArgs(args, 1, "fasta FILE");
    Quorin::BAM::FastaReader reader{args[0]};
    Quorin::BAM::FastaSequence record;
    while (reader.FetchNext(record))
        std::cout << record.Name() << '\t' << record.Bases() << '\n';
    return 0;
});

// Opens any input and writes its dataset as XML.
PROBE_COMMAND("xml-roundtrip", "INPUT OUT.xml", [](const Probe::Args& args) {
    RequireArgs(args, 2, "xml-roundtrip INPUT OUT.xml");
    const Quorin::BAM::DataSetDocument doc{args[0]};
    doc.Save(args[1]);
    return 0;
});
