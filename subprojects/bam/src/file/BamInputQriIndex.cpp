#include "quorin/bam/file/BamInput.h"
#include "index/QriIndexWriter.h"

namespace Quorin {
namespace BAM {

// Level -1 compresses at level 1; four threads share the compression.
void BamInput::CreateQriFile() const { BuildQriIndex(*this, -1, 4); }

}  // namespace BAM
}  // namespace Quorin
