/*
 * Defines the constructors of the dataset types and the merge that combines two dataset elements.
 * Each typed set passes its meta type, element name and schema to the shared base, and the sets
 * differ only in those three values. The default base is the generic "DataSet".
 */
#include "TypedDataSets.h"

#include <stdexcept>

namespace Quorin {
namespace BAM {

DataSetBase::DataSetBase() : DataSetBase{"Quorin.DataSet.DataSet", "DataSet", XsdSchema::DATASETS} {}

DataSetBase::DataSetBase(const std::string& metaType, const std::string& label, XsdSchema schema)
    : StrictEntityType{metaType, label, schema}
{
}

DataSetBase::~DataSetBase() = default;

SubDataSets::SubDataSets() : DataSetListElement{"DataSets", XsdSchema::DATASETS} {}
SubDataSets::~SubDataSets() = default;

AlignmentSet::AlignmentSet() : DataSetBase{"Quorin.DataSet.AlignmentSet", "AlignmentSet", XsdSchema::DATASETS} {}
AlignmentSet::~AlignmentSet() = default;

BarcodeSet::BarcodeSet() : DataSetBase{"Quorin.DataSet.BarcodeSet", "BarcodeSet", XsdSchema::DATASETS} {}
BarcodeSet::~BarcodeSet() = default;

ConsensusAlignmentSet::ConsensusAlignmentSet() : DataSetBase{"Quorin.DataSet.ConsensusAlignmentSet", "ConsensusAlignmentSet", XsdSchema::DATASETS} {}
ConsensusAlignmentSet::~ConsensusAlignmentSet() = default;

ConsensusReadSet::ConsensusReadSet() : DataSetBase{"Quorin.DataSet.ConsensusReadSet", "ConsensusReadSet", XsdSchema::DATASETS} {}
ConsensusReadSet::~ConsensusReadSet() = default;

ContigSet::ContigSet() : DataSetBase{"Quorin.DataSet.ContigSet", "ContigSet", XsdSchema::DATASETS} {}
ContigSet::~ContigSet() = default;

HdfSubreadSet::HdfSubreadSet() : DataSetBase{"Quorin.DataSet.HdfSubreadSet", "HdfSubreadSet", XsdSchema::DATASETS} {}
HdfSubreadSet::~HdfSubreadSet() = default;

ReferenceSet::ReferenceSet() : DataSetBase{"Quorin.DataSet.ReferenceSet", "ReferenceSet", XsdSchema::DATASETS} {}
ReferenceSet::~ReferenceSet() = default;

SubreadSet::SubreadSet() : DataSetBase{"Quorin.DataSet.SubreadSet", "SubreadSet", XsdSchema::DATASETS} {}
SubreadSet::~SubreadSet() = default;

TranscriptSet::TranscriptSet() : DataSetBase{"Quorin.DataSet.TranscriptSet", "TranscriptSet", XsdSchema::DATASETS} {}
TranscriptSet::~TranscriptSet() = default;

namespace internal {

void MergeDataSet(DataSetElement& dataset, const DataSetElement& other)
{
    // Merging an element into itself goes through a copy. The steps below read from the source
    // while adding to the target, and the last step appends the source itself as a child.
    if (&dataset == &other) {
        const DataSetElement copy{other};
        MergeDataSet(dataset, copy);
        return;
    }
    // A plain "DataSet" merges into any dataset, never the other way round.
    if (!other.Label().LocalNameEquals(dataset.LocalName()) && !other.Label().LocalNameEquals("DataSet"))
        throw std::runtime_error{"cannot merge different dataset types"};

    DataSetView<DataSetElement> target{dataset};
    const DataSetView<const DataSetElement> source{other};
    // Metadata, external resources and filters are merged section by section through views over
    // each element. After that, the whole source element is kept as a sub-dataset of the target.
    target.Metadata() += source.Metadata();
    target.ExternalResources() += source.ExternalResources();
    target.Filters() += source.Filters();
    target.SubDataSets() += other;
}

}  // namespace internal
}  // namespace BAM
}  // namespace Quorin
