#pragma once

// The switches that tests flip to compare the recursor's shortcuts with the
// computation they stand for. A run of the programs never changes them; a
// test changes them only through a ScopedRecursorSwitches, which puts back
// the ones before however the test ends.

#include <cstddef>

// Whether this build can scale columns four rows at a time (with AVX2, where
// the processor has it).
#if defined(__GNUC__) && defined(__x86_64__)
#define QUORIN_WIDE_SCALING 1
#endif

namespace Quorin {
namespace Consensus {
namespace detail {

struct RecursorSwitches
{
    // Whether the fills pass over runs of zero cells without computing them.
    bool zeroRunSkipping = true;
    // Whether columns are scaled four rows at a time where the processor has
    // AVX2; off, two rows at a time.
    bool wideScaling = WideScalingAvailable();
    // Whether fills multiply tiny values in integers; off, the hardware's
    // own products.
    bool tinyProductsInIntegers = true;
    // How many values of a fill's states a note may keep for a short
    // template: perColumn x stateFloor / (J + 1) for J + 1 columns, where
    // that is more than perColumn a column (see RefillNotes::StateCap).
    // Tests lower it to thin the states of short templates as those of long
    // ones are.
    size_t stateFloor = 25'000'000;

    // The switches in force.
    static const RecursorSwitches& Current() { return InForce(); }

private:
    friend class ScopedRecursorSwitches;

    static RecursorSwitches& InForce()
    {
        static RecursorSwitches current;
        return current;
    }

    static bool WideScalingAvailable()
    {
#if defined(QUORIN_WIDE_SCALING)
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
};

// Puts `set` in force for as long as it lives, then the switches before.
class ScopedRecursorSwitches
{
public:
    explicit ScopedRecursorSwitches(const RecursorSwitches& set) : before_(RecursorSwitches::Current())
    {
        RecursorSwitches::InForce() = set;
    }
    ~ScopedRecursorSwitches() { RecursorSwitches::InForce() = before_; }
    ScopedRecursorSwitches(const ScopedRecursorSwitches&) = delete;
    ScopedRecursorSwitches& operator=(const ScopedRecursorSwitches&) = delete;

private:
    const RecursorSwitches before_;
};

inline bool ZeroRunSkipping() { return RecursorSwitches::Current().zeroRunSkipping; }
inline bool WideScaling() { return RecursorSwitches::Current().wideScaling; }
inline bool TinyProductsInIntegers() { return RecursorSwitches::Current().tinyProductsInIntegers; }
inline size_t StateFloor() { return RecursorSwitches::Current().stateFloor; }

}  // namespace detail
}  // namespace Consensus
}  // namespace Quorin
