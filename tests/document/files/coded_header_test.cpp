// Coded file headers: the kinds byte by byte, key derivation, password tests.
#include "document/files/coded_header.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "document/files/block_codecs.h"

namespace {

using document::CheckPassword;
using document::MakeCodedHeader;

using Key = std::array<std::uint8_t, 16>;
using Bytes = std::vector<std::uint8_t>;

// Turns hex text into bytes, two digits per byte, so the expected keys and verifiers can be
// written as strings and compared as whole vectors: "8a06" gives 0x8A, 0x06.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  // Testing i + 1 rather than size() - 1 keeps the unsigned arithmetic from wrapping on an empty
  // string; a lone last digit is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Fills byte i with f(i) cut to its low 8 bits. A fixed salt makes a header repeatable, which
// known answers need.
template <class F>
std::array<std::uint8_t, 32> MakeSalt(F f) {
  std::array<std::uint8_t, 32> s{};
  for (int i = 0; i < 32; ++i) s[i] = static_cast<std::uint8_t>(f(i));
  return s;
}

// Known answers from an independent rendering of the derivation
// (tools/coded_key_vectors.py).
struct KeyVector {
  const char* password;
  std::array<std::uint8_t, 32> salt;
  const char* key;
  // 64 hex digits for the 32 bytes that follow the salt in the header; the key above is 32 digits
  // for 16 bytes.
  const char* verifier;
};

TEST(CodedHeader, Kind8MatchesIndependentDerivation) {
  const KeyVector vectors[] = {
      {"abc", MakeSalt([](int i) { return i * 7 + 3; }), "8a06ca7233e3c926d155f9bb16a04a74",
       "db33da1d32cfdef405f42be3d24c6f3ec59f733790502ca3440f4a28d12722e8"},
      {"@", MakeSalt([](int i) { return i; }), "bdfecce963672980eb71f2a92c3c839c",
       "253192e4ef10e4d832f9c466daed6537a35f4872c50e9f2a58ce60bc58c20a69"},
      {"", MakeSalt([](int) { return 0xA5; }), "1da78599c8ab867811d9cfc8d9680d0c",
       "c31ef9c2550c1eee5d84aaf97ce629e53637ff166e4811322477a60db5c4d929"},
      {"Pass Word~99", MakeSalt([](int i) { return 0xF0 - i * 5; }), "1745f8b521964c65b858e1f64eafc11c",
       "4627d2f65ba1b38507e4527ffd00db243df51d544c662cdae5102b81c7cd1c21"},
  };
  for (const KeyVector& v : vectors) {
    SCOPED_TRACE(v.password);
    std::array<std::uint8_t, 84> header{};
    Key key{};
    // 84 is 20 bytes of mark, 32 of salt and 32 of verifier. The ASSERT leaves the test on a wrong
    // length, since the checks below read at those offsets.
    ASSERT_EQ(MakeCodedHeader(header, document::kCodedKindDocument, v.password, v.salt, key), 84u);
    const std::uint8_t mark[20] = {7,   7,   7,   'E', 'F', 'A', 'D', '2', '0', '0',
                                   '0', '-', 'Z', 'i', 'p', '-', 'f', 'i', 'l', 'e'};
    EXPECT_EQ(0, std::memcmp(header.data(), mark, 20));
    EXPECT_EQ(0, std::memcmp(header.data() + 20, v.salt.data(), 32));
    EXPECT_EQ(Bytes(header.begin() + 52, header.end()), FromHex(v.verifier));
    // The key comes back only through the out parameter; the three checks above already account
    // for all 84 header bytes.
    EXPECT_EQ(Bytes(key.begin(), key.end()), FromHex(v.key));
  }
}

TEST(CodedHeader, PasswordOpensItsOwnHeaderAndNoOther) {
  auto salt = MakeSalt([](int i) { return i * 7 + 3; });
  std::array<std::uint8_t, 84> header{};
  Key made{};
  ASSERT_EQ(MakeCodedHeader(header, document::kCodedKindDocument, "abc", salt, made), 84u);

  Key got{};
  // The header was made with "abc", so this also shows that letter case is ignored.
  EXPECT_TRUE(CheckPassword(header, "ABC", document::kCodedKindDocument, got));
  EXPECT_EQ(got, made);

  std::vector<std::string> tried;
  Key none{};
  // A failed test leaves the key untouched and appends the password, as it was typed, to the
  // caller's list.
  EXPECT_FALSE(CheckPassword(header, "abd", document::kCodedKindDocument, none, &tried));
  EXPECT_EQ(none, Key{});
  ASSERT_EQ(tried.size(), 1u);
  EXPECT_EQ(tried[0], "abd");

  // A password already tried is refused at once, even the right one.
  tried.push_back("aBc");
  EXPECT_FALSE(CheckPassword(header, "abc", document::kCodedKindDocument, got, &tried));

  // The mark is not part of the test for kinds 8 and 10.
  header[5] ^= 0x20;
  // The flipped bit turned the mark's 'A' into 'a'. No tried list is passed here, so "abc" is not
  // refused as a repeat.
  EXPECT_TRUE(CheckPassword(header, "abc", document::kCodedKindDocument, got));
  // A short header never opens.
  EXPECT_FALSE(
      CheckPassword(std::span<const std::uint8_t>(header.data(), 83), "abc", document::kCodedKindDocument, got));
}

TEST(CodedHeader, NewHeadersUseFreshSalts) {
  std::array<std::uint8_t, 84> a{}, b{};
  Key ka{}, kb{};
  // An empty salt argument asks for a fresh one. With the same password in both headers, only the
  // salts can make the keys differ.
  ASSERT_EQ(MakeCodedHeader(a, document::kCodedKindPackage, "@", {}, ka), 84u);
  ASSERT_EQ(MakeCodedHeader(b, document::kCodedKindPackage, "@", {}, kb), 84u);
  EXPECT_NE(0, std::memcmp(a.data() + 20, b.data() + 20, 32));
  EXPECT_NE(ka, kb);
  const char mark[] = "\x07\x07Packed-by-EFAD2000";
  EXPECT_EQ(0, std::memcmp(a.data(), mark, 20));
  Key got{};
  EXPECT_TRUE(CheckPassword(a, "@", document::kCodedKindPackage, got));
  EXPECT_EQ(got, ka);
  EXPECT_FALSE(CheckPassword(b, "x", document::kCodedKindPackage, got));
}

TEST(CodedHeader, DosKindWithNoPassword) {
  std::array<std::uint8_t, 64> header{};
  Key key{};
  // 19 is 15 bytes of mark, one check byte, one password character and CR LF. The buffer is
  // larger, so the returned length has to cut the span given to CheckPassword.
  ASSERT_EQ(MakeCodedHeader(header, document::kCodedKindDos, "@", {}, key), 19u);
  const std::uint8_t expected[19] = {0x07, 0x07, 'E', 'F', 'A', 'D', '-', 'Z', 'i', 'p', '-', 'f', 'i', 'l', 'e',
                                     0x80,  // check byte of "@"
                                     0xE2,  // '@' scrambled from 0x5B ^ '@' ^ 0x80 = 0x9B: 0x40 ^ 0xA2
                                     '\r', '\n'};
  EXPECT_EQ(0, std::memcmp(header.data(), expected, 19));
  EXPECT_EQ(key[0], 0x9B);
  // This kind has a one-byte key; the other 15 bytes stay zero.
  for (int i = 1; i < 16; ++i) EXPECT_EQ(key[i], 0);

  Key got{};
  EXPECT_TRUE(CheckPassword(std::span<const std::uint8_t>(header.data(), 19), "@", document::kCodedKindDos, got));
  EXPECT_EQ(got[0], 0x9B);
  // For the text-line kinds the mark is compared.
  header[3] = 'X';
  EXPECT_FALSE(CheckPassword(std::span<const std::uint8_t>(header.data(), 19), "@", document::kCodedKindDos, got));
}

TEST(CodedHeader, DosKindRealPassword) {
  std::array<std::uint8_t, 64> header{};
  Key key{};
  // The key is worked out from the check byte found in the header, so each round holds whatever
  // byte was written.
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(MakeCodedHeader(header, document::kCodedKindDos, "secret", {}, key), 24u);
    std::uint8_t check = header[15];
    EXPECT_GE(check, 0x20);
    std::uint8_t k = 0x5B ^ check;
    // The letters of "SECRET" XOR to 0x16 (the two E's cancel), so k is 0x5B ^ 0x16 ^ check = 0x4D
    // ^ check; a check byte of 0x20 would give 0x6D.
    for (char c : std::string("SECRET")) k ^= static_cast<std::uint8_t>(c);
    EXPECT_EQ(key[0], k);
    std::string pw(reinterpret_cast<const char*>(header.data() + 16), 6);
    // Scrambling the stored bytes again with the same key brings back the text, which was stored
    // in upper case.
    document::ScrambleText(pw, k);
    EXPECT_EQ(pw, "SECRET");
    Key got{};
    std::span<const std::uint8_t> stored(header.data(), 24);
    EXPECT_TRUE(CheckPassword(stored, "Secret", document::kCodedKindDos, got));
    EXPECT_EQ(got[0], k);
    // One wrong last letter, then a password one character short.
    EXPECT_FALSE(CheckPassword(stored, "secreu", document::kCodedKindDos, got));
    EXPECT_FALSE(CheckPassword(stored, "secre", document::kCodedKindDos, got));
  }
}

TEST(CodedHeader, OldestKind) {
  std::array<std::uint8_t, 80> header{};
  Key key{};
  // 37 is 2 + 32 bytes of mark, the check byte and CR LF, with no password bytes between. Nothing
  // is folded in, so check byte and key are both 0x5B.
  ASSERT_EQ(MakeCodedHeader(header, document::kCodedKindOldest, "", {}, key), 37u);
  std::string expect = std::string("\x07\x07", 2) + "WARN : Don't modify this file ! " + "\x5B\r\n";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data()), 37), expect);
  EXPECT_EQ(key[0], 0x5B);

  // K = 0x5B ^ 'A' ^ 'A' ^ '[' = 0: the check byte is raised to 0x20.
  ASSERT_EQ(MakeCodedHeader(header, document::kCodedKindOldest, "aa[", {}, key), 40u);
  EXPECT_EQ(header[34], 0x20);
  // Only the stored check byte is raised; the key keeps the true value 0.
  EXPECT_EQ(key[0], 0x00);
  Key got{};
  EXPECT_TRUE(CheckPassword(std::span<const std::uint8_t>(header.data(), 40), "AA[", document::kCodedKindOldest, got));
  EXPECT_FALSE(CheckPassword(std::span<const std::uint8_t>(header.data(), 40), "AB[", document::kCodedKindOldest, got));
}

TEST(CodedHeader, DeriveKeyEmptyPasswordRunsOneRound) {
  // With n = 0 the spread clears W[0] and XORs the rest with it (now 0), so
  // the result depends on the salt beyond byte 0 only.
  std::array<std::uint8_t, 32> w1{}, w2{};
  // The cast wraps from i = 24 on (265 becomes 9). The two inputs then differ in byte 0 alone,
  // 0x01 against 0x77.
  for (int i = 0; i < 32; ++i) w1[i] = w2[i] = static_cast<std::uint8_t>(i * 11 + 1);
  w2[0] = 0x77;
  Key k1{}, k2{};
  document::DeriveKey128(w1, 0, k1);
  document::DeriveKey128(w2, 0, k2);
  EXPECT_EQ(k1, k2);
  // The derivation works in place, so the buffers themselves must also end up equal.
  EXPECT_EQ(w1, w2);
}

TEST(CodedHeader, OverlongPasswordMakesNoHeader) {
  // 100 bytes would hold a header, so the 0 comes from the 33-character password and not from lack
  // of room.
  std::array<std::uint8_t, 100> header{};
  Key key{};
  std::string pw(33, 'A');
  EXPECT_EQ(MakeCodedHeader(header, document::kCodedKindDocument, pw, {}, key), 0u);
  EXPECT_FALSE(CheckPassword(header, pw, document::kCodedKindDocument, key));
  // 20 bytes fit the mark but not the salt and verifier, so a valid password also yields 0.
  std::array<std::uint8_t, 20> small{};
  EXPECT_EQ(MakeCodedHeader(small, document::kCodedKindDocument, "A", {}, key), 0u);
}

TEST(CodedHeader, StoredTextComparison) {
  // This overload compares with a password kept as plain text, with no header or key; case is
  // ignored but the length must match.
  EXPECT_TRUE(CheckPassword(std::string_view("PASSWORD"), "password"));
  EXPECT_FALSE(CheckPassword(std::string_view("PASSWORD"), "passwor"));
}

}  // namespace
