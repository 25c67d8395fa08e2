#pragma once

#include "quorin/bam/dataset/DataSetBase.h"

namespace Quorin {
namespace BAM {

// The nine typed datasets: each is labelled with its class name and carries
// the meta type "Quorin.DataSet." followed by that name.

class AlignmentSet : public DataSetBase
{
public:
    AlignmentSet();
    ~AlignmentSet() override;
};

class BarcodeSet : public DataSetBase
{
public:
    BarcodeSet();
    ~BarcodeSet() override;
};

class ConsensusAlignmentSet : public DataSetBase
{
public:
    ConsensusAlignmentSet();
    ~ConsensusAlignmentSet() override;
};

class ConsensusReadSet : public DataSetBase
{
public:
    ConsensusReadSet();
    ~ConsensusReadSet() override;
};

class ContigSet : public DataSetBase
{
public:
    ContigSet();
    ~ContigSet() override;
};

class HdfSubreadSet : public DataSetBase
{
public:
    HdfSubreadSet();
    ~HdfSubreadSet() override;
};

class ReferenceSet : public DataSetBase
{
public:
    ReferenceSet();
    ~ReferenceSet() override;
};

class SubreadSet : public DataSetBase
{
public:
    SubreadSet();
    ~SubreadSet() override;
};

class TranscriptSet : public DataSetBase
{
public:
    TranscriptSet();
    ~TranscriptSet() override;
};

}  // namespace BAM
}  // namespace Quorin
