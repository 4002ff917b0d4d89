/*
 * One EVP_Digest call fills a stack buffer, and the loop spells its 16 bytes as hex, high nibble
 * first.
 */
#include "md5.h"

#include "log.h"

#include <openssl/evp.h>

namespace ovo::net {

std::string encrypt(std::string_view password)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const EVP_MD* md5 = EVP_md5();
    if (md5 == nullptr
        || EVP_Digest(password.data(), password.size(), digest, &length, md5, nullptr) != 1
        || length != 16)
    {
        ovo::log_line("ovo: couldn't compute MD5 digest");
        return {};
    }
    static const char digits[] = "0123456789ABCDEF";
    std::string hex(32, '0');
    for (unsigned int i = 0; i < 16; ++i)
    {
        // With i = 1, byte 0x3A puts '3' at position 2 and 'A' at position 3.
        hex[2 * i] = digits[digest[i] >> 4];
        hex[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    return hex;
}

} // namespace ovo::net
