/*
 * Writes and reads the text code that ties a page object or OLE item to a place in the text. The
 * writer formats plain ASCII and then masks it; the reader unmasks character by character while
 * matching, so both forms go through the same checks.
 */
#include "pageobjects/object_anchor.h"

#include <cstdio>

#include "textcore/codes.h"
#include "platform/files.h"

namespace pageview {

std::string FormatObjectAnchorCode(int id, int binding) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "^#obj(%05d,%d)", id, binding);
  return buffer;
}

std::string MakeObjectAnchorCode(int id, int binding) {
  std::string code = FormatObjectAnchorCode(id, binding);
  textcore::MaskAsciiAsCodes(code);
  return code;
}

std::optional<ObjectAnchor> ParseObjectAnchorCode(std::string_view text, std::size_t* consumed) {
  // Unmask as we go: a masked character is the current-form code of class
  // 0x89, its first byte the character + 0x80.
  const unsigned char maskedSecond = static_cast<unsigned char>(textcore::kMaskedClass - 0x60);
  std::size_t at = 0;
  // Yields the next character unmasked, or -1 at the end or at a pair with the wrong second byte;
  // -1 fails every later comparison. A masked '^' (0x5E) has 0xDE as its first byte.
  auto next = [&]() -> int {
    if (at >= text.size()) return -1;
    unsigned char b = static_cast<unsigned char>(text[at]);
    if (b >= 0x80) {
      if (at + 1 >= text.size() || static_cast<unsigned char>(text[at + 1]) != maskedSecond) return -1;
      at += 2;
      return b - 0x80;
    }
    ++at;
    return b;
  };
  std::string head;
  for (int i = 0; i < 6; ++i) {
    int c = next();
    if (c < 0) return std::nullopt;
    head += static_cast<char>(c);
  }
  if (!platform::EqualsNoCase(head, "^#obj(")) return std::nullopt;
  int id = 0;
  int digits = 0;
  int c = next();
  while (c >= '0' && c <= '9') {
    // Five digits cap the value at 99999, so it cannot overflow; fewer than five are accepted.
    if (++digits > 5) return std::nullopt;
    id = id * 10 + (c - '0');
    c = next();
  }
  if (digits == 0 || c != ',') return std::nullopt;
  int binding = next();
  if (binding < '0' || binding > '9') return std::nullopt;
  if (next() != ')') return std::nullopt;
  if (id < 1 || id > kMaxAnchorId) return std::nullopt;
  if (consumed) *consumed = at;
  return ObjectAnchor{id, binding - '0'};
}

}  // namespace pageview
