#pragma once

// Filters: takes a dataset's filters and the read index of each of its BAM
// files; gives the rows they select and reads only those records
// (QriFilterQuery). Called by src/readsets/.

// A composite read filter over the rows of a read index.
//
// A filter type is any copyable value type with a constant
//     bool Accepts(const QriIndexData& index, size_t row) const;
// that says whether the read of one index row is selected. QriFilter holds any
// number of such filters, of any mix of types, and combines their verdicts:
// ALL_OF accepts a row that every member accepts, ANY_OF one that at least one
// member accepts. A composite without members accepts every row. Composites
// nest, and copies are deep: a copy shares nothing with its source.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quorin {
namespace BAM {

class DataSetDocument;
class QriIndexData;
class QriFilter;

namespace internal {

class DataSetElement;

template <typename T, typename = void>
struct IsQriFilterType : std::false_type
{};

template <typename T>
struct IsQriFilterType<T, std::enable_if_t<std::is_convertible<
                              decltype(std::declval<const T&>().Accepts(
                                  std::declval<const QriIndexData&>(), std::size_t{})),
                              bool>::value>> : std::true_type
{};

// Holds one filter of any filter type behind a small virtual interface, so
// that one member list can keep filters of different types.
class FilterWrapper
{
public:
    template <typename T, typename = std::enable_if_t<!std::is_same<T, FilterWrapper>::value>>
    explicit FilterWrapper(T filter) : self_{new WrapperImpl<T>{std::move(filter)}}
    {}

    FilterWrapper(const FilterWrapper& other) : self_{other.self_->Clone()} {}
    FilterWrapper& operator=(const FilterWrapper& other)
    {
        std::unique_ptr<WrapperInterface> clone{other.self_->Clone()};
        self_ = std::move(clone);
        return *this;
    }
    FilterWrapper(FilterWrapper&&) noexcept = default;
    FilterWrapper& operator=(FilterWrapper&&) noexcept = default;
    ~FilterWrapper() = default;

    bool Accepts(const QriIndexData& index, std::size_t row) const
    {
        return self_->Accepts(index, row);
    }

    struct WrapperInterface
    {
        virtual ~WrapperInterface() = default;
        virtual WrapperInterface* Clone() const = 0;
        virtual bool Accepts(const QriIndexData& index, std::size_t row) const = 0;
    };

    template <typename T>
    struct WrapperImpl final : WrapperInterface
    {
        explicit WrapperImpl(T f) : filter{std::move(f)} {}
        WrapperInterface* Clone() const override { return new WrapperImpl<T>{filter}; }
        bool Accepts(const QriIndexData& index, std::size_t row) const override
        {
            return filter.Accepts(index, row);
        }
        T filter;
    };

private:
    std::unique_ptr<WrapperInterface> self_;
};

class QriFilterPrivate;

}  // namespace internal

class QriFilter
{
public:
    enum CompositeType : int32_t
    {
        ALL_OF = 0,
        ANY_OF = 1
    };

    // An empty ALL_OF composite.
    QriFilter();
    explicit QriFilter(CompositeType type);

    // An ALL_OF composite whose only member is `filter`.
    template <typename T, typename = std::enable_if_t<internal::IsQriFilterType<T>::value &&
                                                      !std::is_same<T, QriFilter>::value>>
    QriFilter(T filter) : QriFilter{}
    {
        AppendMember(internal::FilterWrapper{std::move(filter)});
    }

    QriFilter(const QriFilter& other);
    QriFilter& operator=(const QriFilter& other);
    // A moved-from filter may only be destroyed or assigned to.
    QriFilter(QriFilter&& other) noexcept;
    QriFilter& operator=(QriFilter&& other) noexcept;
    ~QriFilter();

    // Adds `filter` as the last member; an appended QriFilter becomes one
    // nested member (its members are not spliced in).
    template <typename T>
    QriFilter& Append(T filter)
    {
        static_assert(internal::IsQriFilterType<T>::value, "not a read filter type");
        return AppendMember(internal::FilterWrapper{std::move(filter)});
    }

    // A composite whose members are the given composites, in order.
    static QriFilter AllOf(std::vector<QriFilter> filters);
    static QriFilter AnyOf(std::vector<QriFilter> filters);

    // The filter of a dataset's own "Filters": ANY_OF over its "Filter"
    // elements, each an ALL_OF over its properties. A dataset without
    // filters, or with a "Filter" without properties, selects every record.
    static QriFilter FromDataSetFilters(const DataSetDocument& dataset);

    // The filter of one "Property" element (attributes "Name", "Operator",
    // "Value", and for "zm" optionally "Modulo" and "Hash"): an ALL_OF with
    // one typed filter. Every error is reported as one std::runtime_error
    // that names the property and gives the reason. The document resolves
    // the path of a "qname_file".
    static QriFilter FromDataSetProperty(const internal::DataSetElement& property,
                                         const DataSetDocument& dataset);

    // Throws std::runtime_error "invalid composite filter type in
    // QriFilterPrivate::Accepts" for a non-empty composite of another type;
    // members' errors pass through.
    bool Accepts(const QriIndexData& index, std::size_t row) const;

    CompositeType Type() const;
    std::size_t NumMembers() const;

private:
    QriFilter& AppendMember(internal::FilterWrapper member);

    std::unique_ptr<internal::QriFilterPrivate> d_;
};

}  // namespace BAM
}  // namespace Quorin
