#include "ParallelBlocks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include <omp.h>

#include <quorin/logging/Logging.h>

namespace Quorin {
namespace Tarsel {
namespace detail {
namespace {

// How long a worker (or the caller waiting for its team) polls before it
// sleeps: long enough to catch the next region of a tight loop of small
// regions, short enough that waiting costs other processes almost nothing.
constexpr std::chrono::microseconds kSpinTime{50};

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Polls `ready` for at most kSpinTime; true when it became true.
template <typename Ready>
bool SpinUntil(Ready&& ready)
{
    const auto until = std::chrono::steady_clock::now() + kSpinTime;
    for (unsigned k = 1;; ++k) {
        if (ready()) return true;
        CpuRelax();
        if (k % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
    }
}

thread_local bool insideRegion = false;
std::atomic<bool> failWorkerStarts{false};
std::atomic<bool> warnedOfStart{false};
// Set by AheadOfTurn: while it is false, this thread's regions run alone.
thread_local const std::atomic<bool>* urgentFlag = nullptr;

class WorkerTeam
{
public:
    using Job = std::function<void(size_t, size_t)>;

    // Never destroyed: workers may still sleep in it while the process exits.
    static WorkerTeam& Instance()
    {
        static WorkerTeam* const team = new WorkerTeam;
        return *team;
    }

    // False when another thread's region holds the team.
    bool TryRun(size_t T, const Job& job)
    {
        std::unique_lock<std::mutex> caller{callerMutex_, std::try_to_lock};
        if (!caller.owns_lock()) return false;
        const size_t size = std::min(T, StartWorkers(T - 1) + 1);
        {
            std::lock_guard<std::mutex> lock{mutex_};
            job_ = &job;
            size_ = size;
            pending_.store(size - 1, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();

        // The workers run the job until all are done: the caller's error
        // waits for them.
        std::exception_ptr error;
        insideRegion = true;
        try {
            job(0, size);
        } catch (...) {
            error = std::current_exception();
        }
        insideRegion = false;

        if (!SpinUntil([this] { return pending_.load(std::memory_order_acquire) == 0; })) {
            std::unique_lock<std::mutex> lock{mutex_};
            done_.wait(lock, [this] { return pending_.load(std::memory_order_acquire) == 0; });
        }
        std::exception_ptr workerError;
        {
            std::lock_guard<std::mutex> lock{mutex_};
            workerError.swap(error_);
        }
        if (error) std::rethrow_exception(error);
        if (workerError) std::rethrow_exception(workerError);
        return true;
    }

private:
    WorkerTeam() = default;

    // Starts workers until there are `wanted`, or the system gives no more;
    // returns how many there are.
    size_t StartWorkers(size_t wanted)
    {
        while (workers_.size() < wanted) {
            const size_t index = workers_.size() + 1;
            try {
                if (failWorkerStarts.load(std::memory_order_relaxed))
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                            "no thread left (test)");
                workers_.emplace_back([this, index] { Work(index); });
            } catch (const std::exception& e) {
                if (!warnedOfStart.exchange(true))
                    QR_LOG_WARN << "could not start worker thread " << index << " (" << e.what()
                                << "): parallel regions run on " << workers_.size() + 1 << " threads";
                break;
            }
        }
        return workers_.size();
    }

    void Work(size_t index)
    {
        insideRegion = true;
        uint64_t seen = 0;
        for (;;) {
            const Job* job = nullptr;
            size_t size = 0;
            SpinUntil([&] { return generation_.load(std::memory_order_acquire) != seen; });
            {
                std::unique_lock<std::mutex> lock{mutex_};
                wake_.wait(lock, [&] { return generation_.load(std::memory_order_acquire) != seen; });
                seen = generation_.load(std::memory_order_relaxed);
                if (index >= size_) continue;  // not needed in this region
                job = job_;
                size = size_;
            }
            try {
                (*job)(index, size);
            } catch (...) {
                std::lock_guard<std::mutex> lock{mutex_};
                if (!error_) error_ = std::current_exception();
            }
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock{mutex_};
                done_.notify_one();
            }
        }
    }

    std::mutex callerMutex_;  // one region at a time
    std::vector<std::thread> workers_;  // worker i - 1 is thread number i

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const Job* job_ = nullptr;
    size_t size_ = 0;
    std::atomic<uint64_t> generation_{0};
    std::atomic<size_t> pending_{0};
    std::exception_ptr error_;  // the first a worker's job threw in this region
};

}  // namespace

void RunTeam(size_t work, const std::function<void(size_t t, size_t T)>& team)
{
    const size_t threads = static_cast<size_t>(std::max(1, omp_get_max_threads()));
    const size_t T = std::min(threads, std::max<size_t>(1, work));
    const bool alone = urgentFlag != nullptr && !urgentFlag->load(std::memory_order_acquire);
    if (T == 1 || insideRegion || alone) {
        team(0, 1);
        return;
    }
    Logging::LineHold* const hold = Logging::HoldLines::Current();
    if (hold == nullptr) {
        if (!WorkerTeam::Instance().TryRun(T, team)) team(0, 1);
        return;
    }
    // The workers' lines go where the caller's go.
    const std::function<void(size_t, size_t)> held = [&team, hold](size_t t, size_t size) {
        const Logging::HoldLines scope{*hold};
        team(t, size);
    };
    if (!WorkerTeam::Instance().TryRun(T, held)) team(0, 1);
}

void FailWorkerStarts(const bool fail)
{
    if (fail) warnedOfStart = false;
    failWorkerStarts = fail;
}

}  // namespace detail

AheadOfTurn::AheadOfTurn(const std::atomic<bool>& urgent) : previous_{detail::urgentFlag}
{
    detail::urgentFlag = &urgent;
}

AheadOfTurn::~AheadOfTurn() { detail::urgentFlag = previous_; }
}  // namespace Tarsel
}  // namespace Quorin
