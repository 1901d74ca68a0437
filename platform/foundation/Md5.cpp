#include "platform/foundation/Md5.h"

#include <cstdlib>
#include <openssl/evp.h>

#include "platform/foundation/Log.h"

namespace platform {

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        // Only possible when the crypto library refuses MD5 outright (a FIPS-only build); a cache
        // name must never come out empty or shared, so this is fatal rather than silent.
        logLine("MD5 is not available from the crypto library");
        std::abort();
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

} // namespace platform
