#include "filestore/revision.hpp"

#include <openssl/evp.h>

#include <array>

namespace hm {

std::string content_revision(std::string_view bytes) {
  // Fetched once: looking the digest up on every call costs a good part of hashing a short
  // note, and a snapshot hashes thousands of them.
  static const EVP_MD* const sha256 = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
  }();
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256, nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out;
}

bool revision_differs(std::string_view bytes, std::string_view expected) { return content_revision(bytes) != expected; }

std::optional<TimeMs> time_to_unix_ms(const struct timespec& time) {
  if (time.tv_sec < 0) return std::nullopt;
  return static_cast<TimeMs>(time.tv_sec) * 1000 + static_cast<TimeMs>(time.tv_nsec / 1000000);
}

}  // namespace hm
