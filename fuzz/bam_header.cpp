// BAM header text with its read groups: parsed as the BAM input parses it,
// written out and parsed again, merged with itself, and every read group's
// description decoded and its chemistry looked up.

#include "FuzzSupport.h"

using namespace Quorin::BAM;
using FuzzSupport::Refusable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietLogging();
    const std::string text = FuzzSupport::Text(data, size);
    Refusable([&] {
        const BamHeader header{text};
        const std::string written = header.ToSamText();
        const BamHeader reread{written};
        FuzzSupport::Require(reread.ToSamText() == written, "header text changes when read back");
        Refusable([&] { header.ToHtslib(); });
        Refusable([&] {
            BamHeader merged = header.Clone();
            merged.Merge(reread);
        });
        for (const ReadGroupRecord& group : header.ReadGroups()) {
            Refusable([&] { group.SequencingChemistry(); });
            Refusable([&] {
                const std::string line = group.ToSamText();
                ReadGroupRecord::FromSamText(line);
            });
            Refusable([&] { ReadGroupRecord{group.Id()}.DecodeDescription(group.EncodeDescription()); });
        }
        for (const auto& name : header.SequenceNames())
            Refusable([&] { header.Sequence(header.SequenceId(name)); });
        header.Programs();
        header.Comments();
    });
    return 0;
}
