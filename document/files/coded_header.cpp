/*
 * Builds the header that opens a coded file and tests passwords against one, yielding the key for
 * the rest of the file in both cases. MakeCodedHeader serves both jobs: without a stored part it
 * draws fresh random bytes where the kind uses them, with one it repeats the header of an existing
 * file. CheckPassword feeds the stored check byte or salt back in and accepts the password when
 * the rebuilt bytes equal the stored ones. Kinds 8 and 10 get 16 key bytes through DeriveKey128,
 * the text-line kinds a single one. A change to the derivation would make existing files refuse
 * their passwords.
 */
#include "document/files/coded_header.h"

#include <algorithm>
#include <cstring>

#include "document/files/block_codecs.h"
#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/random.h"

namespace document {

namespace {

// Fifteen bytes without a terminator, so sizeof is also the offset of the check byte.
constexpr std::uint8_t kDosMark[15] = {0x07, 0x07, 'E', 'F', 'A', 'D', '-', 'Z', 'i', 'p', '-', 'f', 'i', 'l', 'e'};
constexpr char kOldestMarkText[] = "WARN : Don't modify this file ! ";
constexpr char kDocumentMarkText[] = "EFAD2000-Zip-file";
constexpr char kPackageMarkText[] = "Packed-by-EFAD2000";

// A password copy that is wiped when it goes.
struct SecretText {
  std::array<std::uint8_t, kMaxPasswordLength + 1> bytes{};
  std::size_t size = 0;
  ~SecretText() { platform::SecureWipe(bytes.data(), bytes.size()); }
};

bool IsTextLineKind(int kind) { return kind != kCodedKindDocument && kind != kCodedKindPackage; }

}  // namespace

// The text-line lengths add fixed parts to the password: 18 is mark 15, check byte 1, CR LF 2; 37
// is two 0x07, 32 of text, check byte 1, CR LF 2. Five characters give 23 and 42.
std::size_t CodedHeaderLength(int kind, std::size_t passwordLength) {
  if (kind == kCodedKindDos) return 18 + passwordLength;
  if (!IsTextLineKind(kind)) return kCodedHeaderLength;
  return 37 + passwordLength;
}

void DeriveKey128(std::span<std::uint8_t, 32> work, std::size_t n, std::span<std::uint8_t, 16> key) {
  std::uint8_t* w8 = work.data();
  // Spread the password over the salt.
  std::size_t p = 0;
  // With n = 3, byte 3 takes byte 0, byte 5 takes byte 2 and byte 6 byte 0 again. With n = 0 only
  // byte 0 changes, to zero; with n = 32 nothing does.
  for (std::size_t i = n; i < 32; ++i) {
    w8[i] = static_cast<std::uint8_t>(w8[i] ^ w8[p]);
    p = p + 1 < n ? p + 1 : 0;
  }
  for (std::size_t i = 0; i < 16; ++i) key[i] = static_cast<std::uint8_t>(((15 * i + w8[i]) & 0xFF) ^ w8[31 - i]);

  std::uint32_t w[8];
  std::uint32_t k[4];
  for (int j = 0; j < 8; ++j) w[j] = platform::LoadLe32(w8 + 4 * j);
  for (int j = 0; j < 4; ++j) k[j] = platform::LoadLe32(key.data() + 4 * j);

  // A real password costs 0x40000 to 0x5FFFF rounds, the count depending on the key itself; an
  // empty one or "@" costs one.
  std::uint32_t rounds = (n == 0 || (n == 1 && w8[0] == '@')) ? 1 : ((k[0] & 0x5FFFFu) | 0x40000u);
  for (std::uint32_t r = 1; r <= rounds; ++r) {
    // t runs through the words as a chain, so each word depends on those handled before it, and
    // the passes alternate direction. The first four passes change w from k, the last four k from
    // w; their order is part of the file format.
    std::uint32_t t = r * 0xEFAD2000u;
    t ^= k[0];
    t ^= k[1];
    t ^= k[2];
    t ^= k[3];
    for (int j = 7; j >= 0; --j) w[j] = t ^= w[j];

    t = r * 0x3B7D14E5u + k[0] + k[1] + k[2] + k[3];
    for (int j = 0; j < 8; ++j) w[j] = t ^= w[j];

    t = r * 0x52C0A7F3u;
    t += k[0];
    t ^= k[1];
    t += k[2];
    t ^= k[3];
    for (int j = 7; j >= 0; --j) w[j] = t += w[j];

    t = r * 0xE4A93C07u;
    t ^= k[0];
    t += k[1];
    t ^= k[2];
    t += k[3];
    for (int j = 0; j < 8; ++j) w[j] = t += w[j];

    t = r * 0x7F05B2D9u;
    for (int j = 0; j < 8; ++j) t ^= w[j];
    for (int j = 3; j >= 0; --j) k[j] = t ^= k[j];

    t = r * 0x2A8E47B1u;
    for (int j = 0; j < 8; ++j) t += w[j];
    for (int j = 0; j < 4; ++j) k[j] = t ^= k[j];

    t = r * 0x61F3D08Cu;
    for (int j = 0; j < 8; ++j) {
      if (j % 2 == 0) t += w[j];
      else t ^= w[j];
    }
    for (int j = 3; j >= 0; --j) k[j] = t += k[j];

    t = r * 0x0C5B9A47u;
    for (int j = 0; j < 8; ++j) {
      if (j % 2 == 0) t ^= w[j];
      else t += w[j];
    }
    for (int j = 0; j < 4; ++j) k[j] = t += k[j];
  }
  for (int j = 0; j < 8; ++j) platform::StoreLe32(w8 + 4 * j, w[j]);
  for (int j = 0; j < 4; ++j) platform::StoreLe32(key.data() + 4 * j, k[j]);
  platform::SecureWipe(w, sizeof w);
  platform::SecureWipe(k, sizeof k);
}

std::size_t MakeCodedHeader(std::span<std::uint8_t> out, int kind, std::string_view password,
                            std::span<const std::uint8_t> stored, std::span<std::uint8_t, 16> key) {
  if (password.size() > kMaxPasswordLength) return 0;
  const std::size_t n = password.size();
  const std::size_t length = CodedHeaderLength(kind, n);
  if (out.size() < length) return 0;

  SecretText pw;
  pw.size = n;
  // Upper case is applied byte by byte to a..z, which makes passwords case-blind in the header and
  // the key alike.
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(password[i]);
    pw.bytes[i] = (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
  }
  std::fill(key.begin(), key.end(), std::uint8_t{0});

  if (kind == kCodedKindDos) {
    std::memcpy(out.data(), kDosMark, sizeof kDosMark);
    std::uint8_t check;
    if (!stored.empty()) {
      check = stored[0];
    } else {
      check = platform::SecureRandomByte();
      if (n == 1 && pw.bytes[0] == '@') check = 0x80;
      // Keeps the check byte out of the control characters of a text line: 0x0D becomes 0x2D.
      if (check < 0x20) check = static_cast<std::uint8_t>(check + 0x20);
    }
    // The password "@" with check byte 0x80 gives 0x5B ^ 0x80 ^ 0x40 = 0x9B.
    std::uint8_t k = static_cast<std::uint8_t>(0x5B ^ check);
    for (std::size_t i = 0; i < n; ++i) k ^= pw.bytes[i];
    out[15] = check;
    std::memcpy(out.data() + 16, pw.bytes.data(), n);
    ScrambleText(out.subspan(16, n), k);
    out[16 + n] = '\r';
    out[17 + n] = '\n';
    key[0] = k;
    return length;
  }

  if (!IsTextLineKind(kind)) {
    std::fill(out.begin(), out.begin() + 20, std::uint8_t{0x07});
    if (kind == kCodedKindDocument) std::memcpy(out.data() + 3, kDocumentMarkText, 17);
    else std::memcpy(out.data() + 2, kPackageMarkText, 18);
    std::array<std::uint8_t, 32> salt{};
    if (stored.size() >= 32) std::memcpy(salt.data(), stored.data(), 32);
    else platform::SecureRandomBytes(salt);
    std::memcpy(out.data() + 20, salt.data(), 32);
    std::array<std::uint8_t, 32> work = salt;
    std::memcpy(work.data(), pw.bytes.data(), n);
    DeriveKey128(work, n, key);
    // The verifier is the mixed state over the reversed salt, so it can be recomputed only after
    // DeriveKey128 has run on the same salt and password.
    for (std::size_t i = 0; i < 32; ++i) out[52 + i] = static_cast<std::uint8_t>(work[i] ^ salt[31 - i]);
    platform::SecureWipe(work.data(), work.size());
    return length;
  }

  // The oldest coded documents.
  out[0] = 0x07;
  out[1] = 0x07;
  std::memcpy(out.data() + 2, kOldestMarkText, 32);
  std::uint8_t k = 0x5B;
  for (std::size_t i = 0; i < n; ++i) k ^= pw.bytes[i];
  // Only the stored byte is lifted above the control characters; the key keeps k. For "A", k is
  // 0x1A and the file holds 0x3A.
  out[34] = k < 0x20 ? static_cast<std::uint8_t>(k + 0x20) : k;
  std::memcpy(out.data() + 35, pw.bytes.data(), n);
  ScrambleText(out.subspan(35, n), k);
  out[35 + n] = '\r';
  out[36 + n] = '\n';
  key[0] = k;
  return length;
}

bool CheckPassword(std::span<const std::uint8_t> storedHeader, std::string_view password, int kind,
                   std::span<std::uint8_t, 16> key, std::vector<std::string>* tried) {
  if (tried) {
    // The list is not tied to a header: when it is shared between files, a password refused for
    // one is refused for the other untested.
    for (const std::string& t : *tried)
      if (platform::EqualsNoCase(t, password)) return false;
  }
  bool ok = false;
  const std::size_t length = CodedHeaderLength(kind, password.size());
  if (password.size() <= kMaxPasswordLength && storedHeader.size() >= length) {
    std::span<const std::uint8_t> storedPart;
    if (kind == kCodedKindDos) storedPart = storedHeader.subspan(15, 1);
    else if (!IsTextLineKind(kind)) storedPart = storedHeader.subspan(20, 32);
    std::array<std::uint8_t, 84 + kMaxPasswordLength> rebuilt{};
    std::array<std::uint8_t, 16> candidate{};
    std::size_t made = MakeCodedHeader(rebuilt, kind, password, storedPart, candidate);
    if (made == length) {
      // Kinds 8 and 10 are compared from the salt on, leaving the 20-byte mark out, since a
      // kind-10 header may carry another mark.
      std::size_t from = IsTextLineKind(kind) ? 0 : 20;
      ok = std::equal(rebuilt.begin() + static_cast<std::ptrdiff_t>(from),
                      rebuilt.begin() + static_cast<std::ptrdiff_t>(length),
                      storedHeader.begin() + static_cast<std::ptrdiff_t>(from));
    }
    // The caller's key is touched only on success.
    if (ok) std::copy(candidate.begin(), candidate.end(), key.begin());
    platform::SecureWipe(rebuilt.data(), rebuilt.size());
    platform::SecureWipe(candidate.data(), candidate.size());
  }
  if (!ok && tried) tried->emplace_back(password);
  return ok;
}

bool CheckPassword(std::string_view storedPassword, std::string_view password) {
  return platform::EqualsNoCase(storedPassword, password);
}

}  // namespace document
