/*
 * Converts a self-extractor program image and its hole list to a coded record and back. The plain
 * bytes are the image size, the image, the {offset, length} pairs and an end pair; the record is a
 * check value, the plain length and those bytes coded with the fixed key. Encoding and decoding
 * share this layout and key, so a change to one needs the same change to the other.
 */
#include "document/packages/package_self_extractor.h"

#include <array>

#include "document/files/block_codecs.h"
#include "document/files/lzhuf.h"
#include "platform/byte_order.h"

namespace document {

std::span<const std::uint8_t, 16> SelfExtractorRecordKey() {
  static const std::array<std::uint8_t, 16> key = {0x5A, 0x4F, 0x5A, 0x41, 0x56, 0x41, 0x56, 0x31,
                                                   0x2E, 0x4F, 0x56, 0x49, 0x91, 0xE3, 0x27, 0x6C};
  return key;
}

std::optional<SelfExtractorImage> DecodeSelfExtractorRecord(std::span<const std::uint8_t> record) {
  if (record.size() < 6) return std::nullopt;
  std::uint16_t check = platform::LoadLe16(record.data());
  // The check value covers all that follows it, including the plain length, so both are tested
  // before that length is used.
  if (BlockChecksum16(record.subspan(2), 0) != check) return std::nullopt;
  // A plain length the record cannot hold is refused before anything is
  // decoded: a few coded bytes could otherwise claim any output.
  std::uint32_t plain = static_cast<std::uint32_t>(platform::LoadLe32(record.data() + 2));
  if (plain < kSmallestSelfExtractorPlainLength || plain > kLargestSelfExtractorPlainLength) return std::nullopt;
  std::vector<std::uint8_t> bytes(plain);
  LzhufDecoder decoder;
  if (decoder.Decode(record.subspan(6), bytes, plain, SelfExtractorRecordKey()) != 1) return std::nullopt;
  SelfExtractorImage image;
  image.imageSize = static_cast<std::uint32_t>(platform::LoadLe32(bytes.data()));
  // plain is at least 92 here, so plain - 4 cannot wrap.
  if (image.imageSize > plain - 4 || image.imageSize < 84) return std::nullopt;
  image.imageAndHoles.assign(bytes.begin() + 4, bytes.end());
  std::size_t holeBytes = image.imageAndHoles.size() - image.imageSize;
  if (holeBytes % 4 != 0 || holeBytes < 4) return std::nullopt;
  std::uint32_t dataStart = static_cast<std::uint32_t>(image.imageAndHoles.size());
  for (std::size_t at = image.imageSize; at + 4 <= image.imageAndHoles.size(); at += 4) {
    std::uint16_t offset = platform::LoadLe16(&image.imageAndHoles[at]);
    std::uint16_t length = platform::LoadLe16(&image.imageAndHoles[at + 2]);
    if (length == 0) {
      // The end pair must be the last one and name the size of image and hole list together: 1000
      // image bytes and two holes give 1000 + 4 * 3 = 1012.
      if (offset != dataStart || at + 4 != image.imageAndHoles.size()) return std::nullopt;
      return image;
    }
    // Added in 32 bits: offset 60000 and length 10000 give 70000, which 16 bits would wrap to
    // 4464.
    if (std::uint32_t{offset} + length > image.imageSize) return std::nullopt;
    image.holes.emplace_back(offset, length);
  }
  return std::nullopt;
}

// Each hole needs a length above 0, because the decoder takes a zero length as the end pair.
std::vector<std::uint8_t> MakeSelfExtractorRecord(std::span<const std::uint8_t> image,
                                                  std::span<const std::pair<std::uint16_t, std::uint16_t>> holes) {
  std::vector<std::uint8_t> plain;
  platform::AppendLe32(plain, static_cast<std::uint32_t>(image.size()));
  plain.insert(plain.end(), image.begin(), image.end());
  for (auto [offset, length] : holes) {
    platform::AppendLe16(plain, static_cast<std::uint16_t>(offset));
    platform::AppendLe16(plain, static_cast<std::uint16_t>(length));
  }
  platform::AppendLe16(plain, static_cast<std::uint16_t>(image.size() + 4 * (holes.size() + 1)));
  platform::AppendLe16(plain, 0);
  LzhufEncoder encoder;
  std::vector<std::uint8_t> coded = encoder.EncodeRun(plain, SelfExtractorRecordKey());
  std::vector<std::uint8_t> rest;
  platform::AppendLe32(rest, static_cast<std::uint32_t>(plain.size()));
  rest.insert(rest.end(), coded.begin(), coded.end());
  std::vector<std::uint8_t> record;
  platform::AppendLe16(record, static_cast<std::uint16_t>(BlockChecksum16(rest, 0)));
  record.insert(record.end(), rest.begin(), rest.end());
  return record;
}

}  // namespace document
