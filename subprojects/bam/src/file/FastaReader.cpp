#include "quorin/bam/file/FastaReader.h"

#include "FileOps.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace Quorin {
namespace BAM {

FastaSequence::FastaSequence(std::string name, std::string bases) : name_{std::move(name)}, bases_{std::move(bases)}
{
}

namespace internal {

class FastaReaderPrivate
{
public:
    explicit FastaReaderPrivate(const std::string& filename) : in_{filename}
    {
        if (in_.fail() || FileOps::IsDirectory(filename))
            throw std::runtime_error{"FastaReader - could not open " + filename + " for reading"};
        ReadAhead();
    }

    bool FetchNext(FastaSequence& record)
    {
        if (!hasPending_) return false;
        record = FastaSequence{std::move(pendingName_), std::move(pendingBases_)};
        ReadAhead();
        return true;
    }

private:
    // The next line, either the header held back from the previous record
    // or a fresh one from the file.
    bool NextLine(std::string& line)
    {
        if (hasHeldLine_) {
            line = std::move(heldLine_);
            hasHeldLine_ = false;
            return true;
        }
        return static_cast<bool>(std::getline(in_, line));
    }

    static bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    static bool IsBlank(const std::string& line)
    {
        for (char c : line) {
            if (!IsSpace(c)) return false;
        }
        return true;
    }

    void AppendBases(const std::string& line)
    {
        for (char c : line) {
            if (!IsSpace(c)) pendingBases_ += c;
        }
    }

    // Reads the record after the one handed out: its header line (or, at the
    // very start of a file, any text before the first header) and the lines
    // up to the next header or the end of the file.
    void ReadAhead()
    {
        hasPending_ = false;
        pendingName_.clear();
        pendingBases_.clear();

        std::string line;
        if (!NextLine(line)) return;
        if (atStart_) {
            atStart_ = false;
            while (IsBlank(line)) {
                if (!NextLine(line)) return;
            }
        }
        if (!line.empty() && line.front() == '>')
            pendingName_ = line.substr(1);
        else
            AppendBases(line);
        while (NextLine(line)) {
            if (!line.empty() && line.front() == '>') {
                heldLine_ = std::move(line);
                hasHeldLine_ = true;
                break;
            }
            AppendBases(line);
        }
        hasPending_ = true;
    }

    std::ifstream in_;
    std::string pendingName_;
    std::string pendingBases_;
    bool hasPending_ = false;
    std::string heldLine_;
    bool hasHeldLine_ = false;
    bool atStart_ = true;
};

}  // namespace internal

FastaReader::FastaReader(const std::string& filename)
    : d_{std::make_unique<internal::FastaReaderPrivate>(filename)}
{
}

FastaReader::~FastaReader() = default;

bool FastaReader::FetchNext(FastaSequence& record) { return d_->FetchNext(record); }

std::vector<FastaSequence> FastaReader::ReadAllRecords(const std::string& filename)
{
    std::vector<FastaSequence> records;
    records.reserve(256);
    FastaReader reader{filename};
    FastaSequence record;
    while (reader.FetchNext(record))
        records.push_back(record);
    return records;
}

}  // namespace BAM
}  // namespace Quorin
