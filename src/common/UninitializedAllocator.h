#pragma once

// An allocator under which a vector's resize leaves trivial elements unset:
// for large buffers whose every element is written before it is read, so
// that growing one neither clears it on the calling thread nor touches its
// pages before the threads that fill it do.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Quorin {
namespace Tarsel {

template <typename T>
struct UninitializedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = UninitializedAllocator<U>;
    };

    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept
    {}

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

}  // namespace Tarsel
}  // namespace Quorin
