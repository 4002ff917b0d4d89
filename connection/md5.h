#pragma once
// ovo::net::encrypt: the password hash of the connection protocol.
//
// Turns a password (its UTF-8 bytes) into its MD5 digest (RFC 1321) written as 32 upper-case
// hexadecimal digits, two per digest byte in digest order. An empty password is hashed like
// any other. Only these hashes cross the network; every client and server must speak them, so
// the hash stays MD5. The digest comes from OpenSSL's EVP interface.
// Never log the password or the hash. Stateless; any thread.

#include <string>
#include <string_view>

namespace ovo::net {

/** The 32-digit hash of `password`; empty only when the crypto library cannot compute MD5
    (a line on standard error says so, without the password). */
std::string encrypt(std::string_view password);

} // namespace ovo::net
