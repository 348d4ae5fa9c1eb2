// The self-extractor program images a self-extracting package starts with,
// kept as coded records of the program's data file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace document {

// The data file that carries the self-extractor program images.
inline constexpr std::string_view kSelfExtractorDataFile = "ZOZAVAV1.OVI";

// A self-extractor program image with its hole list.
struct SelfExtractorImage {
  std::uint32_t imageSize = 0;                                 // M
  std::vector<std::uint8_t> imageAndHoles;                     // M image bytes then the hole list
  std::vector<std::pair<std::uint16_t, std::uint16_t>> holes;  // {offset, length}, no end pair
  std::uint32_t holeListSize() const { return static_cast<std::uint32_t>(imageAndHoles.size() - imageSize); }
};
// What a record's plain bytes can be: the image size (4 bytes), an image of
// at least 84 bytes (a package's head is never shorter) and at least the end
// pair of the hole list; and at most 4 bytes and then as much image and hole
// list as the end pair can name, for its offset is the data start (image and
// hole list together) in 16 bits.
inline constexpr std::uint32_t kSmallestSelfExtractorPlainLength = 4 + 84 + 4;
inline constexpr std::uint32_t kLargestSelfExtractorPlainLength = 4 + 0xFFFF;
// The fixed key of the coded self-extractor records.
std::span<const std::uint8_t, 16> SelfExtractorRecordKey();
// Decodes a record (check value, plain length, coded bytes); no value when
// damaged or inconsistent (the hole list must end with the data start).
std::optional<SelfExtractorImage> DecodeSelfExtractorRecord(std::span<const std::uint8_t> record);
// The record for an image and its hole list (the end pair is added).
std::vector<std::uint8_t> MakeSelfExtractorRecord(std::span<const std::uint8_t> image,
                                                  std::span<const std::pair<std::uint16_t, std::uint16_t>> holes);

}  // namespace document
