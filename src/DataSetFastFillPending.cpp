// Stand-in until the read-index filters are available on this branch.

#include "AbstractDataSet.h"

#include <stdexcept>

namespace Quorin {
namespace Tarsel {

std::pair<size_t, size_t> AbstractDataSet::FastInitializeDataSet(const BAM::DataSetDocument&)
{
    throw std::logic_error("indexed fill not built yet");
}

}  // namespace Tarsel
}  // namespace Quorin
