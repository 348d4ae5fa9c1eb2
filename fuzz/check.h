// What the fuzz targets share besides their scratch folder: the check of a
// promise the code under test makes (a failed one ends the run, so that
// libFuzzer keeps the input) and the input seen as the bytes of a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace fuzzing {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzing
