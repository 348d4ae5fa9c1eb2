// The PDF file's own structure: numbers as the file writes them, streams
// compressed with Flate, objects by number written in any order (those
// that are no stream packed into object streams) and the cross-reference
// stream that ends the file.
#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::pdf {

// Room before `end` that WriteIntBefore may take: a sign and 19 digits.
inline constexpr int kIntRoom = 20;

// Writes v's decimal digits (a minus first below zero) so that they end at
// `end`, two at a time from a table of pairs, and returns where they
// start. The content's numbers go through here, so that every writer of
// them spells a number alike.
inline char* WriteIntBefore(char* end, long long v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* d = end;
  unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  while (u >= 100) {
    const auto pair = static_cast<unsigned>(u % 100);
    u /= 100;
    d -= 2;
    d[0] = kPairs[2 * pair];
    d[1] = kPairs[2 * pair + 1];
  }
  if (u >= 10) {
    d -= 2;
    d[0] = kPairs[2 * u];
    d[1] = kPairs[2 * u + 1];
  } else {
    *--d = static_cast<char>('0' + u);
  }
  if (v < 0) *--d = '-';
  return d;
}

void AppendInt(std::string& out, long long v);
// Whole numbers as such, others with at most two decimals.
void AppendNumber(std::string& out, double v);
// Numbers with a blank between.
void AppendNumbers(std::string& out, std::initializer_list<double> values);

// `in` compressed with Flate into `out` (a zlib stream, flate.h); false
// when memory runs out.
bool Deflate(std::string_view in, std::string& out);

// The file: objects by number, written in any order. Objects that are no
// stream go into object streams, a few hundred at a time; the
// cross-reference is a stream too.
class PdfFile {
 public:
  PdfFile() = default;
  ~PdfFile();
  PdfFile(const PdfFile&) = delete;
  PdfFile& operator=(const PdfFile&) = delete;

  // Writes into an open descriptor (a copy of it is taken and closed by
  // Close()).
  bool Open(int fd);
  // A number for an object written later.
  int Reserve();
  // An object that is no stream.
  void Object(int number, std::string_view body);
  // A stream compressed with Flate; `dictionary` holds the keys besides the
  // length and the filter.
  void Stream(int number, std::string_view dictionary, std::string_view data);
  // The last objects, the cross-reference stream with the trailer's keys;
  // then closes the file.
  bool Finish(int root, int info);
  bool Close();
  bool ok() const { return ok_ && file_; }
  // The system's error of the write that failed; 0 when none did.
  int error() const { return error_; }

 private:
  static constexpr std::size_t kPerObjectStream = 200;
  struct Where {
    std::uint64_t offset = 0;  // of an object of its own
    int stream = 0;            // or the object stream that holds it
    unsigned index = 0;
  };
  void Pack();
  void Begin(int number);
  void Write(std::string_view bytes);

  std::FILE* file_ = nullptr;
  bool ok_ = true;
  int error_ = 0;
  std::uint64_t offset_ = 0;
  std::vector<Where> where_;
  std::vector<std::pair<int, std::string>> packed_;
  // The compressed bytes of the stream being written, and their room, kept
  // for the next stream up to kKeptRoom bytes.
  static constexpr std::size_t kKeptRoom = std::size_t{4} << 20;
  std::unique_ptr<char[]> deflated_;
  std::size_t deflatedRoom_ = 0;
};

}  // namespace platform::pdf
