#include "table_checker.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "document/efad_doc.h"

namespace edittest {

namespace {

// Arm weights of the box-drawing characters A9 A4 .. A9 EF, worked out here
// from the Unicode names of U+2500 .. U+254B (the dashed U+2504 .. U+250B
// are no table-line characters): right, up, left, down.
struct Arms {
  int right = 0, up = 0, left = 0, down = 0;
};

// clang-format off
// For each code point U+2500 + i (i 0..0x4B): weights as "RULD" digits.
const char* const kArms[0x4C] = {
  "1010", "2020", "0101", "0202", nullptr, nullptr, nullptr, nullptr,  // 2500..2507
  nullptr, nullptr, nullptr, nullptr, "1001", "2001", "1002", "2002",  // 2508..250F
  "0011", "0021", "0012", "0022", "1100", "2100", "1200", "2200",      // 2510..2517
  "0110", "0120", "0210", "0220", "1101", "2101", "1201", "1102",      // 2518..251F
  "1202", "2201", "2102", "2202", "0111", "0121", "0211", "0112",      // 2520..2527
  "0212", "0221", "0122", "0222", "1011", "1021", "2011", "2021",      // 2528..252F
  "1012", "1022", "2012", "2022", "1110", "1120", "2110", "2120",      // 2530..2537
  "1210", "1220", "2210", "2220", "1111", "1121", "2111", "2121",      // 2538..253F
  "1211", "1112", "1212", "1221", "2211", "1122", "2112", "2221",      // 2540..2547
  "2122", "1222", "2212", "2222",                                      // 2548..254B
};
// clang-format on

// The code point index of a GBK box-drawing character: A9 A4.. A9 A7 are
// U+2500..2503, A9 B0.. A9 EF are U+250C..254B.
bool ArmsOf(unsigned char b0, unsigned char b1, Arms& arms) {
  if (b0 != 0xA9) return false;
  int index = -1;
  if (b1 >= 0xA4 && b1 <= 0xA7) index = b1 - 0xA4;
  else if (b1 >= 0xB0 && b1 <= 0xEF) index = b1 - 0xB0 + 0x0C;
  if (index < 0 || !kArms[index]) return false;
  const char* w = kArms[index];
  arms = {w[0] - '0', w[1] - '0', w[2] - '0', w[3] - '0'};
  return true;
}

// The table-line characters of one line by display column (codes hidden),
// and its other cells.
struct LineCells {
  std::map<int, Arms> chars;
  int width = 0;
};

bool IsCode(unsigned char b0, unsigned char b1) { return b0 >= 0x80 && b1 >= 0x21 && b1 <= 0x3F; }

LineCells Scan(const std::string& text) {
  LineCells out;
  int column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 >= 0x80 && i + 1 < text.size()) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      Arms arms;
      if (ArmsOf(b0, b1, arms)) out.chars[column] = arms;
      if (!IsCode(b0, b1)) column += 2;
      i += 2;
    } else {
      ++column;
      ++i;
    }
  }
  out.width = column;
  return out;
}

const Arms* At(const std::vector<LineCells>& lines, int line, int column) {
  if (line < 0 || line >= static_cast<int>(lines.size())) return nullptr;
  auto it = lines[static_cast<std::size_t>(line)].chars.find(column);
  return it == lines[static_cast<std::size_t>(line)].chars.end() ? nullptr : &it->second;
}

// Cells of a row: runs between table-line characters with a vertical arm;
// start column -> width.
std::map<int, int> RowCells(const LineCells& cells) {
  std::map<int, int> out;
  int previous = -1;
  for (const auto& [column, arms] : cells.chars) {
    if (arms.up == 0 && arms.down == 0) {
      previous = -1;
      continue;
    }
    if (previous >= 0 && column - previous > 2) out[previous + 2] = column - previous - 2;
    previous = column;
  }
  return out;
}

}  // namespace

std::string CheckTables(const std::vector<std::string>& texts) {
  std::vector<LineCells> lines;
  for (const std::string& t : texts) lines.push_back(Scan(t));
  std::ostringstream faults;
  auto fault = [&](int line, int column, const char* what) {
    faults << "line " << line << " column " << column << ": " << what << "\n";
  };
  for (int l = 0; l < static_cast<int>(texts.size()); ++l) {
    const std::string& t = texts[static_cast<std::size_t>(l)];
    int column = 0;
    for (std::size_t i = 0; i < t.size();) {
      const auto b0 = static_cast<unsigned char>(t[i]);
      if (b0 < 0x80) {
        ++column;
        ++i;
        continue;
      }
      if (i + 1 >= t.size()) {
        fault(l, column, "a lead byte without its second byte ends the line");
        break;
      }
      const auto b1 = static_cast<unsigned char>(t[i + 1]);
      if (!IsCode(b0, b1) && (b1 < 0x40 || b1 == 0x7F || b1 == 0xFF)) fault(l, column, "a broken double-byte pair");
      if (!IsCode(b0, b1)) column += 2;
      i += 2;
    }
  }
  for (int l = 0; l < static_cast<int>(lines.size()); ++l) {
    for (const auto& [c, arms] : lines[static_cast<std::size_t>(l)].chars) {
      if (c % 2 != 0) fault(l, c, "table-line character on an odd column");
      const Arms* right = At(lines, l, c + 2);
      const Arms* left = At(lines, l, c - 2);
      const Arms* up = At(lines, l - 1, c);
      const Arms* down = At(lines, l + 1, c);
      if ((right ? right->left : 0) != arms.right) fault(l, c, "right arm does not meet its neighbour");
      if ((left ? left->right : 0) != arms.left) fault(l, c, "left arm does not meet its neighbour");
      if ((up ? up->down : 0) != arms.up) fault(l, c, "up arm does not meet the line above");
      if ((down ? down->up : 0) != arms.down) fault(l, c, "down arm does not meet the line below");
    }
    if (l > 0) {
      const auto above = RowCells(lines[static_cast<std::size_t>(l - 1)]);
      const auto here = RowCells(lines[static_cast<std::size_t>(l)]);
      for (const auto& [start, width] : here) {
        auto it = above.find(start);
        if (it == above.end() || it->second == width) continue;
        // The narrower cell's right border: a line that goes on into the
        // other row must end that row's cell there too. A border that stops
        // (a corner, the end of a partial rule, the edge of another table
        // below) leaves the other row wider.
        const bool hereNarrower = width < it->second;
        const Arms* border = At(lines, hereNarrower ? l : l - 1, start + std::min(width, it->second));
        if (border && (hereNarrower ? border->up : border->down) > 0)
          fault(l, start, "cell width differs from the row above");
      }
    }
  }
  return faults.str();
}

std::string CheckTables(const document::CEFADDoc& doc) {
  std::vector<std::string> texts;
  for (int i = 0; i <= doc.m_lines.GetUpperBound(); ++i) texts.emplace_back(doc.m_lines.Text(i));
  return CheckTables(texts);
}

}  // namespace edittest
