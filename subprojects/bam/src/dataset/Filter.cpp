/*
 * Builds filter, property and list elements. MergeFilters appends every filter of one list to
 * another without checking for duplicates.
 */
#include "quorin/bam/dataset/Filter.h"

namespace Quorin {
namespace BAM {

Property::Property(const std::string& name, const std::string& value, const std::string& op)
    : DataSetElement{"Property", XsdSchema::BASE_DATA_MODEL}
{
    SetAttribute("Name", name);
    SetAttribute("Value", value);
    SetAttribute("Operator", op);
}
Property::~Property() = default;

Properties::Properties() : DataSetListElement{"Properties", XsdSchema::BASE_DATA_MODEL} {}
Properties::~Properties() = default;

Filter::Filter() : DataSetElement{"Filter", XsdSchema::DATASETS} {}
Filter::~Filter() = default;

Filters::Filters() : DataSetListElement{"Filters", XsdSchema::DATASETS} {}
Filters::~Filters() = default;

namespace internal {

void MergeFilters(DataSetElement& filters, const DataSetElement& other)
{
    // A self-merge works on a copy, so a list of two filters merged with itself ends with four.
    if (&filters == &other) {
        const DataSetElement copy{other};
        MergeFilters(filters, copy);
        return;
    }
    const std::size_t n = other.NumChildren();
    for (std::size_t i = 0; i < n; ++i)
        filters.AddChild(other.ChildAt(i));
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
