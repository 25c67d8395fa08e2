/*
 * Builds the complete message once at construction so what() returns a pointer that stays valid as
 * long as the exception. The member path_ is declared first, so it is set before the message that
 * reads it.
 */
#include "BundleChemistryMappingException.h"

#include <utility>

namespace Quorin {
namespace BAM {

BundleChemistryMappingException::BundleChemistryMappingException(std::string path,
                                                                 const std::string& detail)
    : path_{std::move(path)}, message_{"invalid " + path_ + ": " + detail}
{}

}  // namespace BAM
}  // namespace Quorin
