#pragma once

#include <cstddef>
#include <iterator>

namespace Quorin {
namespace BAM {
namespace internal {

/// The base of the record queries: FetchNext fills a caller-owned record in
/// place and returns false once no record is left. Iteration keeps one
/// record inside the iterator and refills it on every step:
///
///     for (const BamRecord& record : query) ...
template <class T>
class QueryBase
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        /// The end.
        Iterator() = default;
        /// Fetches the first record; at the end at once when there is none.
        explicit Iterator(QueryBase* query) : query_{query} { Advance(); }

        Iterator(Iterator&&) = default;
        Iterator& operator=(Iterator&&) = default;
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;

        T& operator*() { return record_; }
        T* operator->() { return &record_; }
        Iterator& operator++()
        {
            Advance();
            return *this;
        }

        /// Iterators are equal when they serve the same query; the end
        /// serves none.
        bool operator==(const Iterator& other) const { return query_ == other.query_; }
        bool operator!=(const Iterator& other) const { return query_ != other.query_; }

    private:
        void Advance()
        {
            if (query_ != nullptr && !query_->FetchNext(record_)) query_ = nullptr;
        }

        QueryBase* query_ = nullptr;
        T record_;
    };

    QueryBase() = default;
    QueryBase(const QueryBase&) = delete;
    QueryBase& operator=(const QueryBase&) = delete;
    virtual ~QueryBase() = default;

    /// Places the next record in `record` and returns true, or returns false
    /// (leaving `record` alone) when the query has no record left.
    virtual bool FetchNext(T& record) = 0;

    Iterator begin() { return Iterator{this}; }
    Iterator end() { return Iterator{}; }
};

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
