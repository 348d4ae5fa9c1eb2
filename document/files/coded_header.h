// The header at the start of a coded file: it names the file's kind, lets a
// password be tested without storing it, and yields the key with which the
// coded file stream reads and writes the rest of the file.
//
//   kind 6 (DOS-compatible coded document), a text line:
//     07 07 "EFAD-Zip-file", check byte, scrambled password, CR LF
//   kinds 8 (coded document) and 10 (package), 84 bytes:
//     20-byte mark, 32-byte salt, 32-byte verifier
//   any other kind (the oldest coded documents), a text line:
//     07 07 "WARN : Don't modify this file ! ", check byte, scrambled password, CR LF
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace document {

inline constexpr int kCodedKindDos = 6;
inline constexpr int kCodedKindDocument = 8;
inline constexpr int kCodedKindPackage = 10;
inline constexpr int kCodedKindOldest = 5;
inline constexpr std::size_t kCodedHeaderLength = 84;  // kinds 8 and 10
inline constexpr std::size_t kMaxPasswordLength = 32;
// The password that stands for "compressed, no password".
inline constexpr std::string_view kNoPassword = "@";
// The mark of the personal password table file, over bytes 2..19 of a
// kind-10 header.
inline constexpr std::string_view kPasswordTableMark = "Passwd-of-Personal";

// Header length of a kind for a password of n characters.
std::size_t CodedHeaderLength(int kind, std::size_t passwordLength);

// Makes a header into out (room for 84 bytes, or the text-line length) and
// the key into key (byte 0 only for the text-line kinds). With stored empty
// a new header with fresh random values; otherwise the header of an existing
// file is rebuilt from its stored part (kind 6: the check byte; kinds 8 and
// 10: the 32-byte salt). Returns the header length, 0 when out is too small
// or the password longer than 32 characters.
std::size_t MakeCodedHeader(std::span<std::uint8_t> out, int kind, std::string_view password,
                            std::span<const std::uint8_t> stored, std::span<std::uint8_t, 16> key);

// Mixes the 32-byte work state (salt with the password over its start) and
// produces the 16-byte key; the state is left for the verifier.
void DeriveKey128(std::span<std::uint8_t, 32> work, std::size_t passwordLength, std::span<std::uint8_t, 16> key);

// True when the password opens the file whose header bytes are given. A
// password in the tried list (compared without regard to case) is refused at
// once; a refused password is added to the list. On success the key is
// copied to key.
bool CheckPassword(std::span<const std::uint8_t> storedHeader, std::string_view password, int kind,
                   std::span<std::uint8_t, 16> key, std::vector<std::string>* tried = nullptr);

// The form without a key: the stored text is itself the password to compare.
bool CheckPassword(std::string_view storedPassword, std::string_view password);

}  // namespace document
