#include <stdexcept>

#include "quorin/bam/BamInput.h"

namespace Quorin {
namespace BAM {

// The read index builder lives with the read-index code, which this build of
// the library does not contain yet; callers get a clear error, not a link
// failure.
void BamInput::CreateQriFile() const
{
    throw std::runtime_error{"[Quorin::BAM::BamInput::CreateQriFile] building the read index (" +
                             QriFilename() + ") is not available in this build"};
}

}  // namespace BAM
}  // namespace Quorin
