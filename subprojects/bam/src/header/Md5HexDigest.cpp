/*
 * Returns the hexadecimal MD5 digest of a string, computed with htslib's MD5 routines.
 */
#include "quorin/bam/header/Md5HexDigest.h"

#include <memory>
#include <stdexcept>

#include <htslib/hts.h>

namespace Quorin {
namespace BAM {

std::string Md5HexDigest(const std::string& text)
{
    // The unique_ptr frees the context on every return path, including the throw below.
    const std::unique_ptr<hts_md5_context, decltype(&hts_md5_destroy)> context{hts_md5_init(),
                                                                                &hts_md5_destroy};
    if (!context) throw std::runtime_error{"could not initialize MD5 context"};

    hts_md5_update(context.get(), text.data(), text.size());
    unsigned char digest[16];
    hts_md5_final(digest, context.get());

    // hts_md5_hex writes 32 hex digits plus a terminating NUL, so the buffer needs 33 bytes and
    // the NUL is left out of the result.
    char hex[33];
    hts_md5_hex(hex, digest);
    return std::string(hex, 32);
}

}  // namespace BAM
}  // namespace Quorin
