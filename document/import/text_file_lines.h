// Reads a text file in any form the document reader recognises (GBK,
// UTF-16, UTF-8, older versions' text) into lines, each a line-end byte
// (0x0A hard, 0x0D soft) and the GBK text: the profile file, report
// templates and other texts the program reads as lines.
#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace document {

// At most `limit` lines; false when the file cannot be opened. split, when
// given, receives one flag a line: true where the reader cut a longer line
// of the file into pieces, so that the next line goes on with it (a soft
// return written in the file ends a line of its own and is not marked).
bool ReadTextFileLines(const std::filesystem::path& path, std::vector<std::string>& lines,
                       std::size_t limit = std::numeric_limits<std::size_t>::max(), std::vector<bool>* split = nullptr);

}  // namespace document
