// The password hash: MD5 digests of RFC 1321's test suite plus UTF-8 and embedded-zero
// passwords, written as 32 upper-case hexadecimal digits.

#include "md5.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(Encrypt, GivesTheMd5DigestInUpperCaseHex)
{
    using namespace std::string_view_literals;
    struct row
    {
        std::string_view password;
        const char* digest;
    };
    const row rows[] = {
        { ""sv, "D41D8CD98F00B204E9800998ECF8427E" },  // an empty password is hashed too
        { "a"sv, "0CC175B9C0F1B6A831C399E269772661" },
        { "abc"sv, "900150983CD24FB0D6963F7D28E17F72" },
        { "message digest"sv, "F96B697D7CB7938D525A2F31AAF161D0" },
        { "abcdefghijklmnopqrstuvwxyz"sv, "C3FCD3D76192E4007DFB496CCA67E13B" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"sv, "D174AB98D277D9F5A5611C2C9F419D9F" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890"sv,
          "57EDF4A22BE3C955AC49DA2E2107B67A" },
        { "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB9"sv, "1758555C452CDB2083A4F722EE23A8C4" },  // UTF-8 bytes
        { "a\0b"sv, "70350F6027BCE3713F6B76473084309B" },  // all bytes count, not up to a zero
    };
    for (const row& r : rows)
    {
        const std::string hash = ovo::net::encrypt(r.password);
        EXPECT_EQ(hash, r.digest) << "password of " << r.password.size() << " bytes";
        EXPECT_EQ(hash.size(), 32u);
    }
}

} // namespace
