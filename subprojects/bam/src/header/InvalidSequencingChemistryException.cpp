/*
 * Builds the exception that carries an unmatched binding kit, sequencing kit and basecaller
 * version. The multi-line message is formatted once, so what() only returns stored text.
 */
#include "InvalidSequencingChemistryException.h"

#include <utility>

namespace Quorin {
namespace BAM {

// The members are initialised from the moved parameters before the body runs, so the message must
// read the members and not the moved-from arguments.
InvalidSequencingChemistryException::InvalidSequencingChemistryException(std::string bindingKit,
                                                                         std::string sequencingKit,
                                                                         std::string basecallerVersion)
    : bindingKit_{std::move(bindingKit)}
    , sequencingKit_{std::move(sequencingKit)}
    , basecallerVersion_{std::move(basecallerVersion)}
{
    // Labels padded to one width so the three values line up.
    message_ = "unsupported sequencing chemistry combination:\n"
               "    binding kit:        " + bindingKit_ + "\n"
               "    sequencing kit:     " + sequencingKit_ + "\n"
               "    basecaller version: " + basecallerVersion_ + "\n";
}

}  // namespace BAM
}  // namespace Quorin
