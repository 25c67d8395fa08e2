/*
 * A QriFilter is a composite node whose private part holds a combination type and a list of
 * wrapped member filters; Accepts asks those members about one index row. ALL_OF stops at the
 * first member that rejects, and ANY_OF stops at the first that accepts. A node with no members
 * accepts every row, whatever its type. Copies build a new private part from the source's, moves
 * transfer the pointer, and AppendMember adds members in call order.
 */
#include "quorin/bam/filter/QriFilter.h"

#include <stdexcept>

namespace Quorin {
namespace BAM {
namespace internal {

class QriFilterPrivate
{
public:
    explicit QriFilterPrivate(QriFilter::CompositeType type) : type_{type} {}

    bool Accepts(const QriIndexData& index, std::size_t row) const
    {
        if (members_.empty())
            return true;
        switch (type_) {
            case QriFilter::ALL_OF:
                for (const auto& member : members_) {
                    if (!member.Accepts(index, row))
                        return false;
                }
                return true;
            case QriFilter::ANY_OF:
                for (const auto& member : members_) {
                    if (member.Accepts(index, row))
                        return true;
                }
                return false;
        }
        // Reached only when type_ holds a value other than the two enumerators.
        throw std::runtime_error{"invalid composite filter type in QriFilterPrivate::Accepts"};
    }

    QriFilter::CompositeType type_;
    std::vector<FilterWrapper> members_;
};

}  // namespace internal

QriFilter::QriFilter() : QriFilter{ALL_OF} {}

QriFilter::QriFilter(CompositeType type) : d_{std::make_unique<internal::QriFilterPrivate>(type)}
{}

QriFilter::QriFilter(const QriFilter& other)
    : d_{std::make_unique<internal::QriFilterPrivate>(*other.d_)}
{}

QriFilter& QriFilter::operator=(const QriFilter& other)
{
    if (this != &other)
        d_ = std::make_unique<internal::QriFilterPrivate>(*other.d_);
    return *this;
}

// A moved-from QriFilter has no private part, so only assignment to it or its destruction may
// follow.
QriFilter::QriFilter(QriFilter&& other) noexcept = default;

QriFilter& QriFilter::operator=(QriFilter&& other) noexcept = default;

QriFilter::~QriFilter() = default;

QriFilter QriFilter::AllOf(std::vector<QriFilter> filters)
{
    QriFilter composite{ALL_OF};
    for (auto& filter : filters)
        composite.Append(std::move(filter));
    return composite;
}

// AnyOf({}) accepts every row, because the empty check in Accepts comes before the type.
QriFilter QriFilter::AnyOf(std::vector<QriFilter> filters)
{
    QriFilter composite{ANY_OF};
    for (auto& filter : filters)
        composite.Append(std::move(filter));
    return composite;
}

bool QriFilter::Accepts(const QriIndexData& index, std::size_t row) const
{
    return d_->Accepts(index, row);
}

QriFilter::CompositeType QriFilter::Type() const { return d_->type_; }

std::size_t QriFilter::NumMembers() const { return d_->members_.size(); }

QriFilter& QriFilter::AppendMember(internal::FilterWrapper member)
{
    d_->members_.push_back(std::move(member));
    return *this;
}

}  // namespace BAM
}  // namespace Quorin
