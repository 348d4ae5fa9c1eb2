/*
 * Writes a PDF file to a descriptor front to back, noting where objects land so the closing
 * cross-reference can point at them. The order is Open, then Reserve for a number before Object or
 * Stream uses it, then Finish once. Streams go out at once, while other objects wait in packed_
 * until Pack turns them into one stream. Output passes through Write, whose offset_ supplies the
 * recorded positions.
 */
#include "platform/qt/pdf/pdf_file.h"

#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <new>

#include "platform/byte_order.h"
#include "platform/flate.h"

namespace platform::pdf {

void AppendInt(std::string& out, long long v) {
  char buffer[kIntRoom];
  char* const end = buffer + sizeof buffer;
  out.append(WriteIntBefore(end, v), end);
}

// Whole numbers as such, others with at most two decimals.
void AppendNumber(std::string& out, double v) {
  const double whole = std::round(v);
  // 2.999 comes out as 3, and -0.001 as 0 without a sign, since the cast drops it.
  if (std::abs(v - whole) < 0.005) {
    AppendInt(out, static_cast<long long>(whole));
    return;
  }
  char buffer[48];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  char* end = r.ptr;
  while (end > buffer && end[-1] == '0') --end;
  // The zeros stop at the point, so 12.30 gives 12.3, and a value rounded up to 10.00 gives 10,
  // not 1.
  if (end > buffer && end[-1] == '.') --end;
  out.append(buffer, end);
}

void AppendNumbers(std::string& out, std::initializer_list<double> values) {
  bool first = true;
  for (double v : values) {
    if (!first) out.push_back(' ');
    first = false;
    AppendNumber(out, v);
  }
}

bool Deflate(std::string_view in, std::string& out) { return ZlibCompress(in, out); }

PdfFile::~PdfFile() {
  if (file_) std::fclose(file_);
}

bool PdfFile::Open(int fd) {
  const int own = fd >= 0 ? ::dup(fd) : -1;
  file_ = own >= 0 ? ::fdopen(own, "wb") : nullptr;
  if (!file_) {
    // When fdopen fails the copy has no other owner.
    if (own >= 0) ::close(own);
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  // Four bytes above 127 mark the file as binary.
  Write("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
  return ok_;
}

int PdfFile::Reserve() {
  // Numbers start at 1, which leaves 0 in Where::stream to mean none; number n lives at index n -
  // 1.
  where_.push_back(Where{});
  return static_cast<int>(where_.size());
}

void PdfFile::Object(int number, std::string_view body) {
  packed_.emplace_back(number, std::string(body));
  if (packed_.size() >= kPerObjectStream) Pack();
}

void PdfFile::Stream(int number, std::string_view dictionary, std::string_view data) {
  // The compressed bytes go into a buffer kept from one stream to the next
  // (a page's is about the size of the last one's): nothing is cleared or
  // allocated for each page. A very large one is let go after its stream.
  const std::size_t bound = ZlibBound(data.size());
  if (bound > deflatedRoom_) {
    deflated_.reset(new (std::nothrow) char[bound]);
    // A failed allocation leaves room 0, so the next stream tries again.
    deflatedRoom_ = deflated_ ? bound : 0;
  }
  const std::size_t size = deflated_ ? ZlibCompressInto(data, deflated_.get(), deflatedRoom_) : 0;
  if (size == 0) {
    ok_ = false;
    return;
  }
  const std::string_view packed(deflated_.get(), size);
  Begin(number);
  std::string head = "<<";
  head += dictionary;
  head += "/Length ";
  AppendInt(head, static_cast<long long>(packed.size()));
  head += "/Filter/FlateDecode>>stream\n";
  Write(head);
  Write(packed);
  Write("\nendstream\nendobj\n");
  if (deflatedRoom_ > kKeptRoom) {
    deflated_.reset();
    deflatedRoom_ = 0;
  }
}

bool PdfFile::Finish(int root, int info) {
  // Must come before the cross-reference takes its number, as Pack may reserve one and write a
  // stream.
  Pack();
  const int xref = Reserve();
  // The cross-reference lists itself, so its offset is set before Begin would do it.
  where_.back().offset = offset_;
  // Each entry: its kind, then an offset or the object stream's number
  // (five bytes), then the generation or the place in the object stream
  // (two bytes).
  std::string entries;
  entries.reserve((where_.size() + 1) * 8);
  auto entry = [&](int kind, std::uint64_t a, unsigned b) {
    entries.push_back(static_cast<char>(kind));
    entries.push_back(static_cast<char>((a >> 32) & 0xFF));
    AppendBe32(entries, static_cast<std::uint32_t>(a & 0xFFFFFFFFu));
    AppendBe16(entries, b);
  };
  // Number 0 has no place in where_, hence Size is one more than its count.
  entry(0, 0, 65535);
  for (const Where& w : where_) {
    if (w.stream != 0) {
      entry(2, static_cast<std::uint64_t>(w.stream), w.index);
    } else if (w.offset != 0) {
      // The header's 15 bytes come first, so offset 0 can only mean a number never written.
      entry(1, w.offset, 0);
    } else {
      entry(0, 0, 0);
    }
  }
  std::string dictionary = "/Type/XRef/W[1 5 2]/Size ";
  AppendInt(dictionary, static_cast<long long>(where_.size()) + 1);
  dictionary += "/Root ";
  AppendInt(dictionary, root);
  dictionary += " 0 R/Info ";
  AppendInt(dictionary, info);
  dictionary += " 0 R";
  const std::uint64_t start = offset_;
  Stream(xref, dictionary, entries);
  std::string tail = "startxref\n";
  AppendInt(tail, static_cast<long long>(start));
  tail += "\n%%EOF\n";
  Write(tail);
  // Close comes first so that the file is closed even after a failed write; buffered bytes may
  // also fail only here.
  return Close() && ok_;
}

bool PdfFile::Close() {
  if (!file_) return false;
  const bool closed = std::fclose(file_) == 0;
  if (!closed && error_ == 0) error_ = errno;
  file_ = nullptr;
  return closed;
}

void PdfFile::Pack() {
  if (packed_.empty()) return;
  // Reserved before the loop, since growing where_ would invalidate the reference w.
  const int stream = Reserve();
  std::string head, bodies;
  unsigned index = 0;
  for (const auto& [number, body] : packed_) {
    AppendInt(head, number);
    head += ' ';
    // Objects 4 "<<>>" and 7 "[1]" give the head "4 0 7 5 " and First 8: offsets count from the
    // first body, newlines included.
    AppendInt(head, static_cast<long long>(bodies.size()));
    head += ' ';
    bodies += body;
    bodies += '\n';
    Where& w = where_[static_cast<std::size_t>(number) - 1];
    w.stream = stream;
    w.index = index++;
  }
  std::string dictionary = "/Type/ObjStm/N ";
  AppendInt(dictionary, static_cast<long long>(packed_.size()));
  dictionary += "/First ";
  AppendInt(dictionary, static_cast<long long>(head.size()));
  packed_.clear();
  Stream(stream, dictionary, head + bodies);
}

void PdfFile::Begin(int number) {
  where_[static_cast<std::size_t>(number) - 1].offset = offset_;
  std::string head;
  AppendInt(head, number);
  head += " 0 obj\n";
  Write(head);
}

void PdfFile::Write(std::string_view bytes) {
  // After a failure nothing more is written, so error_ keeps the first cause.
  if (!ok_ || !file_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    ok_ = false;
    error_ = errno;
  }
  offset_ += bytes.size();
}

}  // namespace platform::pdf
