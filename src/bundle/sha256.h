// SHA-256, fed in pieces, through OpenSSL's EVP interface: what the bundle records of every
// payload file, and what the installer compares right before it starts or copies one. Unlike the
// archive's CRC-32, it tells a substituted file, not only a damaged one.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace bundle {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
  public:
    Sha256();
    void update(std::string_view bytes);
    // The digest of everything fed; the object is spent afterwards.
    Sha256Digest finish();

  private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
};

// 64 lower-case hexadecimal digits, as sha256sum prints them.
std::string to_hex(const Sha256Digest& digest);

// Nothing unless `text` is exactly 64 lower-case hexadecimal digits.
std::optional<Sha256Digest> digest_from_hex(std::string_view text);

}  // namespace bundle
