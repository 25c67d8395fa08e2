#include <quorin/align/LocalAlignment.h>

#include <ssw_cpp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace Quorin {
namespace Consensus {
namespace {

// libssw writes a notice to the C stream stderr on every alignment of a query
// too short for its second-best search ("maskLen < 15"). We never use the
// second-best hit, so the notice is noise on the user's terminal. While the
// library aligns a short query, stderr points at an in-memory stream;
// afterwards every line it wrote except that notice goes on to the real
// standard error. glibc lets a program assign stderr; std::cerr and the logger
// keep the original stream, so only the library's own C output is caught. The
// swap is process-wide, so one lock serialises the short queries.
class LibraryStderrFilter
{
public:
    LibraryStderrFilter() : lock_(Mutex())
    {
        if (!state_.stream) state_.stream = open_memstream(&state_.buffer, &state_.size);
        if (!state_.stream) return;  // no capture possible: let the library speak
        saved_ = stderr;
        stderr = state_.stream;
    }

    ~LibraryStderrFilter()
    {
        if (!saved_) return;
        stderr = saved_;
        std::fflush(state_.stream);
        if (state_.size == 0) return;

        const std::string text(state_.buffer, state_.size);
        std::fclose(state_.stream);
        std::free(state_.buffer);
        state_ = State{};

        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            end = (end == std::string::npos) ? text.size() : end + 1;
            const std::string line = text.substr(start, end - start);
            if (line.find("maskLen") == std::string::npos) std::fputs(line.c_str(), saved_);
            start = end;
        }
        std::fflush(saved_);
    }

    LibraryStderrFilter(const LibraryStderrFilter&) = delete;
    LibraryStderrFilter& operator=(const LibraryStderrFilter&) = delete;

private:
    struct State
    {
        FILE* stream = nullptr;
        char* buffer = nullptr;
        size_t size = 0;
    };

    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }

    std::lock_guard<std::mutex> lock_;
    FILE* saved_ = nullptr;
    static State state_;  // guarded by Mutex()
};

LibraryStderrFilter::State LibraryStderrFilter::state_;

// Debian's libssw 1.1 draws the notice for queries under 15 letters; a build
// whose mask length is half the query would draw it under 30. Longer queries
// run without the lock.
constexpr size_t QuietQueryLength = 30;

// One library call on `query`, filtered when the query may draw the notice.
template <typename Call>
bool AlignFiltered(const std::string& query, Call&& call)
{
    // the library reads the query up to its first NUL
    if (std::strlen(query.c_str()) >= QuietQueryLength) return call();
    const LibraryStderrFilter filter;
    return call();
}

// With report_cigar set the library gives begin positions and an =/X CIGAR
// for every alignment, whatever its score or span.
const StripedSmithWaterman::Filter& FullFilter()
{
    static const StripedSmithWaterman::Filter filter{true, true, 0, 32767};
    return filter;
}

int32_t TargetLength(const std::string& target)
{
    if (target.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::invalid_argument{"local alignment target too long: " +
                                    std::to_string(target.size()) + " letters"};
    return static_cast<int32_t>(target.size());
}

// The library reports failure for an empty query and negative begin positions
// (with a meaningless CIGAR) when nothing scores above 0; both become the
// empty hit so that no caller reads an undefined alignment.
LocalAlignHit ToHit(bool aligned, StripedSmithWaterman::Alignment&& a)
{
    if (!aligned || a.sw_score == 0 || a.ref_begin < 0 || a.query_begin < 0) return {};
    return {a.ref_begin,  a.ref_end,  a.query_begin,          a.query_end,
            a.mismatches, a.sw_score, std::move(a.cigar), std::move(a.cigar_string)};
}

StripedSmithWaterman::Aligner MakeAligner(const LocalAlignScoring& s)
{
    return StripedSmithWaterman::Aligner{s.Match, s.Mismatch, s.GapOpen, s.GapExtend};
}

}  // namespace

LocalAlignScoring LocalAlignScoring::Default() { return {2, 2, 3, 1}; }

LocalAlignHit::LocalAlignHit(int32_t targetBegin, int32_t targetEnd, int32_t queryBegin,
                             int32_t queryEnd, int32_t mismatches, uint16_t score,
                             std::vector<uint32_t> cigarOps, std::string cigarText)
    : TargetBegin{targetBegin}
    , TargetEnd{targetEnd}
    , QueryBegin{queryBegin}
    , QueryEnd{queryEnd}
    , Mismatches{mismatches}
    , Score{score}
    , CigarOps{std::move(cigarOps)}
    , CigarText{std::move(cigarText)}
{
}

LocalAlignHit AlignLocally(const std::string& target, const std::string& query,
                           const LocalAlignScoring scoring)
{
    const int32_t targetLength = TargetLength(target);
    // An empty target has nothing to align to; the library is not asked.
    if (targetLength == 0) return {};

    const auto aligner = MakeAligner(scoring);
    StripedSmithWaterman::Alignment alignment;
    alignment.Clear();
    const bool aligned = AlignFiltered(query, [&] {
        return aligner.Align(query.c_str(), target.data(), targetLength, FullFilter(), &alignment);
    });
    return ToHit(aligned, std::move(alignment));
}

std::vector<LocalAlignHit> AlignLocally(const std::string& target,
                                        const std::vector<std::string>& queries,
                                        const LocalAlignScoring scoring)
{
    const int32_t targetLength = TargetLength(target);
    std::vector<LocalAlignHit> hits;
    hits.reserve(queries.size());
    if (targetLength == 0) {
        hits.resize(queries.size());
        return hits;
    }

    auto aligner = MakeAligner(scoring);
    aligner.SetReferenceSequence(target.data(), targetLength);
    StripedSmithWaterman::Alignment alignment;
    for (const auto& query : queries) {
        alignment.Clear();
        const bool aligned = AlignFiltered(
            query, [&] { return aligner.Align(query.c_str(), FullFilter(), &alignment); });
        hits.push_back(ToHit(aligned, std::move(alignment)));
    }
    return hits;
}

}  // namespace Consensus
}  // namespace Quorin
