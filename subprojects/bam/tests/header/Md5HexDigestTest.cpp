/*
 * Checks Md5HexDigest against known MD5 digests, and checks that it hashes every byte of the
 * string and returns 32 lowercase hex characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorin/bam/header/Md5HexDigest.h"

using Quorin::BAM::Md5HexDigest;

TEST(Md5HexDigest, MatchesTheReferenceDigests)
{
    // Test suite of RFC 1321.
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Md5HexDigest(""));
    EXPECT_EQ("0cc175b9c0f1b6a831c399e269772661", Md5HexDigest("a"));
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", Md5HexDigest("abc"));
    EXPECT_EQ("f96b697d7cb7938d525a2f31aaf161d0", Md5HexDigest("message digest"));
    EXPECT_EQ("57edf4a22be3c955ac49da2e2107b67a",
              Md5HexDigest("1234567890123456789012345678901234567890"
                           "1234567890123456789012345678901234567890"));
}

TEST(Md5HexDigest, HashesEveryByteIncludingNul)
{
    // The explicit length keeps the trailing NUL in the string; the const char* constructor would
    // stop at it.
    const std::string withNul("abc\0", 4);
    EXPECT_NE(Md5HexDigest("abc"), Md5HexDigest(withNul));
    const std::string digest = Md5HexDigest(withNul);
    EXPECT_EQ(32u, digest.size());
    EXPECT_EQ(std::string::npos, digest.find_first_not_of("0123456789abcdef"));
}
