// SHA-256 on OpenSSL; see sha256.h.
#include "bundle/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace bundle {
namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Only fails when OpenSSL cannot allocate or is broken; nothing the caller could act on.
void require(bool succeeded) {
    if (!succeeded) {
        throw std::runtime_error("cannot compute SHA-256: OpenSSL failed");
    }
}

// Only lower-case digits count, so digest_from_hex refuses text such as "A7".
int hex_value(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    return -1;
}

}  // namespace

void Sha256::ContextFree::operator()(evp_md_ctx_st* context) const {
    EVP_MD_CTX_free(context);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    // The && stops before EVP_DigestInit_ex when allocation returned null; either failure throws,
    // so a constructed object always holds an initialised context.
    require(context_ != nullptr && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1);
}

void Sha256::update(std::string_view bytes) {
    require(EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) == 1);
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    // The reported length must also be exactly 32, the size of Sha256Digest, or the call throws
    // instead of returning the digest.
    require(EVP_DigestFinal_ex(context_.get(), digest.data(), &size) == 1 && size == digest.size());
    return digest;
}

std::string to_hex(const Sha256Digest& digest) {
    std::string hex;
    hex.reserve(2 * digest.size());
    for (const unsigned char byte : digest) {
        // High nibble first: byte 0xA7 gives "a7".
        hex += HEX_DIGITS[byte >> 4];
        hex += HEX_DIGITS[byte & 0x0F];
    }
    return hex;
}

std::optional<Sha256Digest> digest_from_hex(std::string_view text) {
    Sha256Digest digest{};
    // The length is checked before any digit, so a 63- or 65-character text is refused whole; each
    // pair then becomes one byte, e.g. "a7" gives 10 * 16 + 7 = 167.
    if (text.size() != 2 * digest.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

}  // namespace bundle
