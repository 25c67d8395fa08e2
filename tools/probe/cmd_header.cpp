/*
 * Registers probe subcommands over the BAM header code: printing a file's header, checking that a
 * file opens, and the stand-alone helpers for read-group ids, chemistry names, MD5 digests and
 * version text. Each prints one line or block. Library errors leave the command as exceptions.
 */
#include "Probe.h"
#include "ProbeSupport.h"

#include <iostream>
#include <stdexcept>

#include "quorin/bam/file/BamInput.h"
#include "quorin/bam/header/Md5HexDigest.h"
#include "quorin/bam/header/ReadGroupRecord.h"
#include "quorin/bam/header/VersionNumber.h"

using Probe::RequireArgs;

// Opens a BAM file with every check and prints its header as this library
// writes it.
PROBE_COMMAND("header", "BAM", [](const Probe::Args& args) {
    RequireArgs(args, 1, "header BAM");
    std::cout << Quorin::BAM::BamInput{args[0]}.Header().ToSamText();
    return 0;
});

// Opens a BAM file with every check; prints "ok" when all pass.
PROBE_COMMAND("open", "BAM", [](const Probe::Args& args) {
    RequireArgs(args, 1, "open BAM");
    // Constructing BamInput runs the checks and the object is not used again, so reaching "ok"
    // means the constructor did not throw.
    const Quorin::BAM::BamInput input{args[0]};
    std::cout << "ok\n";
    return 0;
});

PROBE_COMMAND("rgid", "MOVIE READTYPE", [](const Probe::Args& args) {
    RequireArgs(args, 2, "rgid MOVIE READTYPE");
    std::cout << Quorin::BAM::MakeReadGroupId(args[0], args[1]) << '\n';
    return 0;
});

PROBE_COMMAND("chem", "BINDINGKIT SEQUENCINGKIT VERSION", [](const Probe::Args& args) {
    RequireArgs(args, 3, "chem BINDINGKIT SEQUENCINGKIT VERSION");
    std::cout << Quorin::BAM::ReadGroupRecord::SequencingChemistryFromKits(args[0], args[1], args[2])
              << '\n';
    return 0;
});

PROBE_COMMAND("md5", "TEXT", [](const Probe::Args& args) {
    RequireArgs(args, 1, "md5 TEXT");
    std::cout << Quorin::BAM::Md5HexDigest(args[0]) << '\n';
    return 0;
});

PROBE_COMMAND("version", "TEXT", [](const Probe::Args& args) {
    RequireArgs(args, 1, "version TEXT");
    // The text is parsed and written back, so the output shows the version as VersionNumber reads
    // it.
    std::cout << Quorin::BAM::VersionNumber::FromText(args[0]).ToText() << '\n';
    return 0;
});
