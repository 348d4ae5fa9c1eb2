#include "platform/qt/qt_pdf_writer.h"

#include <hb-subset.h>
#include <hb.h>
#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QFile>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QRegion>
#include <QTextItem>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/byte_order.h"
#include "platform/files.h"
#include "platform/qt/qt_device_context.h"
#include "platform/qt/qt_text.h"

namespace platform {

namespace {

// ---------------------------------------------------------------------------
// Numbers and bytes

void AppendInt(std::string& out, long long v) {
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, r.ptr);
}

// Whole numbers as such, others with at most two decimals.
void AppendNumber(std::string& out, double v) {
  const double whole = std::round(v);
  if (std::abs(v - whole) < 0.005) {
    AppendInt(out, static_cast<long long>(whole));
    return;
  }
  char buffer[48];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  char* end = r.ptr;
  while (end > buffer && end[-1] == '0') --end;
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

// zlib at its best: the pages' text is a small part of the time printing
// takes, and the best level writes them some percent smaller.
constexpr int kCompression = Z_BEST_COMPRESSION;

bool Deflate(std::string_view in, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, kCompression, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END;
}

std::uint16_t Be16(const QByteArray& table, qsizetype at) {
  if (at < 0 || at + 2 > table.size()) return 0;
  return LoadBe16(table.constData() + at);
}

std::int16_t BeS16(const QByteArray& table, qsizetype at) { return static_cast<std::int16_t>(Be16(table, at)); }

// ---------------------------------------------------------------------------
// The file: objects by number, written in any order. Objects that are no
// stream go into object streams, a few hundred at a time; the
// cross-reference is a stream too.

class PdfFile {
 public:
  ~PdfFile() {
    if (file_) std::fclose(file_);
  }
  // Writes into an open descriptor (a copy of it is taken and closed by
  // Close()).
  bool Open(int fd) {
    const int own = fd >= 0 ? ::dup(fd) : -1;
    file_ = own >= 0 ? ::fdopen(own, "wb") : nullptr;
    if (!file_) {
      if (own >= 0) ::close(own);
      return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    // Four bytes above 127 mark the file as binary.
    Write("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n");
    return ok_;
  }
  int Reserve() {
    where_.push_back(Where{});
    return static_cast<int>(where_.size());
  }
  // An object that is no stream.
  void Object(int number, std::string_view body) {
    packed_.emplace_back(number, std::string(body));
    if (packed_.size() >= kPerObjectStream) Pack();
  }
  // A stream compressed with Flate; `dictionary` holds the keys besides the
  // length and the filter.
  void Stream(int number, std::string_view dictionary, std::string_view data) {
    std::string packed;
    if (!Deflate(data, packed)) {
      ok_ = false;
      return;
    }
    Begin(number);
    std::string head = "<<";
    head += dictionary;
    head += "/Length ";
    AppendInt(head, static_cast<long long>(packed.size()));
    head += "/Filter/FlateDecode>>stream\n";
    Write(head);
    Write(packed);
    Write("\nendstream\nendobj\n");
  }
  // The last objects, the cross-reference stream with the trailer's keys;
  // then closes the file.
  bool Finish(int root, int info) {
    Pack();
    const int xref = Reserve();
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
    entry(0, 0, 65535);
    for (const Where& w : where_) {
      if (w.stream != 0) {
        entry(2, static_cast<std::uint64_t>(w.stream), w.index);
      } else if (w.offset != 0) {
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
    return Close() && ok_;
  }
  bool Close() {
    if (!file_) return false;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }
  bool ok() const { return ok_ && file_; }

 private:
  static constexpr std::size_t kPerObjectStream = 200;
  struct Where {
    std::uint64_t offset = 0;  // of an object of its own
    int stream = 0;            // or the object stream that holds it
    unsigned index = 0;
  };
  void Pack() {
    if (packed_.empty()) return;
    const int stream = Reserve();
    std::string head, bodies;
    unsigned index = 0;
    for (const auto& [number, body] : packed_) {
      AppendInt(head, number);
      head += ' ';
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
  void Begin(int number) {
    where_[static_cast<std::size_t>(number) - 1].offset = offset_;
    std::string head;
    AppendInt(head, number);
    head += " 0 obj\n";
    Write(head);
  }
  void Write(std::string_view bytes) {
    if (!ok_ || !file_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
    offset_ += bytes.size();
  }

  std::FILE* file_ = nullptr;
  bool ok_ = true;
  std::uint64_t offset_ = 0;
  std::vector<Where> where_;
  std::vector<std::pair<int, std::string>> packed_;
};

// ---------------------------------------------------------------------------
// Fonts: one embedded font a face, its glyphs shown by their numbers.

struct PdfFont {
  QRawFont raw;  // the face at some size: its tables
  int index = 0;
  int object = 0;  // the Type0 font
  // The same font with one byte a glyph, for strings of the glyphs below
  // 256 (a Latin face's letters): 0 until a page shows one.
  int narrowObject = 0;
  bool cff = false;
  int unitsPerEm = 1000;
  int glyphCount = 0;
  std::vector<std::uint16_t> designAdvance;  // font units
  // What the pages made of each glyph: the character it shows and the
  // advance (thousandths of an em, NaN while undecided) the file gives it.
  std::vector<char16_t> unicode;
  std::vector<double> width;
  std::vector<bool> used;
  quint32 space = 0;           // the blank's glyph; 0 when the face has none
  std::string postScriptName;  // the face's own name for PDF files
  int faceWeight = 400;        // the face's own weight and slant
  bool faceItalic = false;
  // Whether the font engine draws the face thicker or slanted than its
  // outlines (a bold or italic font asked of a face that is neither, where
  // the system's font settings say so); -1 until a run tells.
  int emboldened = -1;
  int obliqued = -1;

  int DesignWidth(quint32 glyph) const {
    if (designAdvance.empty()) return 1000;
    const std::size_t g = std::min<std::size_t>(glyph, designAdvance.size() - 1);
    return static_cast<int>(std::lround(designAdvance[g] * 1000.0 / unitsPerEm));
  }
  bool Decided(quint32 glyph) const { return glyph >= width.size() || !std::isnan(width[glyph]); }
  // The advance of a glyph: the one decided, else its own.
  double Width(quint32 glyph) const {
    if (glyph >= width.size() || std::isnan(width[glyph])) return DesignWidth(glyph);
    return width[glyph];
  }
  // Gives an undecided glyph its advance, to a hundredth of a thousandth
  // of an em (as the file writes it); the glyph's own where `advance` is
  // no advance.
  void Decide(quint32 glyph, double advance) {
    if (Decided(glyph)) return;
    width[glyph] =
        std::isfinite(advance) && advance >= 0 && advance < 4000 ? std::round(advance * 100) / 100 : DesignWidth(glyph);
  }
  void Use(quint32 glyph, char16_t character) {
    if (glyph >= used.size()) return;
    used[glyph] = true;
    if (character != 0 && unicode[glyph] == 0) unicode[glyph] = character;
  }
};

// The PostScript name a font's name table gives (name 6), Windows' form
// (UTF-16) before the Macintosh one; letters, digits and a few signs only.
std::string PostScriptNameOf(const QByteArray& table) {
  const int count = Be16(table, 2);
  const int strings = Be16(table, 4);
  std::string best;
  int bestRank = 0;
  for (int k = 0; k < count; ++k) {
    const qsizetype at = 6 + static_cast<qsizetype>(k) * 12;
    if (at + 12 > table.size()) break;
    const int platformId = Be16(table, at);
    const int nameId = Be16(table, at + 6);
    const int length = Be16(table, at + 8);
    const qsizetype offset = strings + Be16(table, at + 10);
    if (nameId != 6 || offset + length > table.size()) continue;
    const int rank = platformId == 3 ? 2 : platformId == 1 ? 1 : 0;
    if (rank <= bestRank) continue;
    std::string name;
    const int step = platformId == 3 || platformId == 0 ? 2 : 1;
    for (int i = step - 1; i < length; i += step) {
      const char c = table[offset + i];
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
        name.push_back(c);
      }
    }
    if (!name.empty()) {
      best = name;
      bestRank = rank;
    }
  }
  return best;
}

std::unique_ptr<PdfFont> MakeFont(const QRawFont& raw, int index) {
  auto font = std::make_unique<PdfFont>();
  font->raw = raw;
  font->index = index;
  font->cff = !raw.fontTable("CFF ").isEmpty();
  const QByteArray head = raw.fontTable("head");
  font->unitsPerEm = std::max<int>(16, Be16(head, 18));
  const QByteArray maxp = raw.fontTable("maxp");
  font->glyphCount = Be16(maxp, 4);
  const QByteArray hhea = raw.fontTable("hhea");
  const QByteArray hmtx = raw.fontTable("hmtx");
  const int metrics = Be16(hhea, 34);
  if (font->glyphCount <= 0) font->glyphCount = 65536;
  if (metrics > 0 && hmtx.size() >= metrics * 4) {
    font->designAdvance.resize(static_cast<std::size_t>(font->glyphCount));
    for (int g = 0; g < font->glyphCount; ++g)
      font->designAdvance[static_cast<std::size_t>(g)] =
          Be16(hmtx, static_cast<qsizetype>(std::min(g, metrics - 1)) * 4);
  }
  const auto count = static_cast<std::size_t>(font->glyphCount);
  font->unicode.assign(count, 0);
  font->width.assign(count, NAN);
  font->used.assign(count, false);
  const QByteArray os2 = raw.fontTable("OS/2");
  if (os2.size() >= 64) {
    font->faceWeight = Be16(os2, 4);
    font->faceItalic = (Be16(os2, 62) & 1) != 0;
  }
  font->postScriptName = PostScriptNameOf(raw.fontTable("name"));
  const QList<quint32> blank = raw.glyphIndexesForString(QStringLiteral(" "));
  if (!blank.isEmpty() && blank[0] < count) font->space = blank[0];
  return font;
}

// The tables of a face that draw glyphs and measure them, in the order of
// their tags.
constexpr std::array<const char*, 15> kSubsetTags = {"CFF ", "OS/2", "VORG", "cvt ", "fpgm", "glyf", "head", "hhea",
                                                     "hmtx", "loca", "maxp", "post", "prep", "vhea", "vmtx"};

std::uint32_t Be32At(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return (std::uint32_t{LoadBe16(b)} << 16) | LoadBe16(b + 2);
}

// A face's tables in its own font file, read from the file as they are
// asked for. Nothing of the file is mapped: pages the subsetter touched in
// a mapping would stay in the process until the job ends (for a Chinese
// face, most of its outlines), while what is read goes into memory the job
// has just let go.
class FontFileTables {
 public:
  FontFileTables() = default;
  ~FontFileTables() {
    if (fd_ >= 0) close(fd_);
  }
  FontFileTables(const FontFileTables&) = delete;
  FontFileTables& operator=(const FontFileTables&) = delete;

  // Reads the table directory of face `index` of the file; false when the
  // file cannot be read or holds no such face.
  bool Open(const char* path, unsigned index) {
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || st.st_size < 12) return false;
    size_ = static_cast<std::uint64_t>(st.st_size);
    std::uint8_t head[12];
    if (!Read(0, head, sizeof head)) return false;
    std::uint64_t directory = 0;
    if (std::memcmp(head, "ttcf", 4) == 0) {
      std::uint8_t offset[4];
      if (index >= Be32At(head + 8) || !Read(12 + 4 * std::uint64_t{index}, offset, 4)) return false;
      directory = Be32At(offset);
      if (!Read(directory, head, sizeof head)) return false;
    } else if (index != 0) {
      return false;
    }
    const unsigned count = LoadBe16(head + 4);
    std::vector<std::uint8_t> entries(16 * std::size_t{count});
    if (!Read(directory + 12, entries.data(), entries.size())) return false;
    for (unsigned i = 0; i < count; ++i) {
      const std::uint8_t* e = entries.data() + 16 * std::size_t{i};
      const std::uint64_t at = Be32At(e + 8), length = Be32At(e + 12);
      if (at + length > size_) continue;
      tables_.push_back({std::string(reinterpret_cast<const char*>(e), 4), at, length});
    }
    return true;
  }
  // Where a table lies in the file; its length 0 when the face has none.
  std::pair<std::uint64_t, std::uint64_t> Extent(std::string_view tag) const {
    for (const Entry& t : tables_)
      if (t.tag == tag) return {t.at, t.length};
    return {0, 0};
  }
  // The bytes of a table; empty when the face has none or it cannot be read.
  std::string Table(std::string_view tag) const {
    const auto [at, length] = Extent(tag);
    std::string bytes(length, '\0');
    if (length > 0 && !Read(at, bytes.data(), length)) bytes.clear();
    return bytes;
  }
  // Appends `length` bytes from `at` to `out`; false when they cannot be read.
  bool Append(std::uint64_t at, std::uint64_t length, std::string& out) const {
    const std::size_t old = out.size();
    out.resize(old + length);
    if (Read(at, out.data() + old, length)) return true;
    out.resize(old);
    return false;
  }

 private:
  struct Entry {
    std::string tag;
    std::uint64_t at = 0, length = 0;
  };
  bool Read(std::uint64_t at, void* into, std::uint64_t length) const {
    if (at + length > size_) return false;
    auto* bytes = static_cast<char*>(into);
    while (length > 0) {
      const ssize_t n = pread(fd_, bytes, length, static_cast<off_t>(at));
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return false;
      }
      bytes += n;
      at += static_cast<std::uint64_t>(n);
      length -= static_cast<std::uint64_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<Entry> tables_;
};

// A table of the face, read from the face's own file when there is one (see
// OwnFontFile), else copied out of the font engine.
class FaceTable {
 public:
  FaceTable(const QRawFont& raw, const FontFileTables* own, const char* tag) {
    if (own) {
      own_ = own->Table(tag);
      bytes_ = own_;
    } else {
      copy_ = raw.fontTable(tag);
      bytes_ = std::string_view(copy_.constData(), static_cast<std::size_t>(copy_.size()));
    }
  }
  FaceTable(const FaceTable&) = delete;
  FaceTable& operator=(const FaceTable&) = delete;
  std::string_view Bytes() const { return bytes_; }

 private:
  std::string own_;
  QByteArray copy_;
  std::string_view bytes_;
};

// The face's own font file, so that the subsetter's input is built from
// the file instead of copies of whole tables out of the font engine (the
// glyph outlines of a Chinese face run to megabytes, of which a document
// uses a part). fontconfig names the files that hold a face of the
// PostScript name; one is taken when every table of it but the outlines
// themselves is the font engine's, byte for byte: "head" holds the whole
// file's checksum and dates, "loca" where each outline lies. None when no
// file agrees; the tables are then copied as before.
class OwnFontFile {
 public:
  OwnFontFile(const QRawFont& raw, const std::string& postScriptName, bool cff) {
    if (postScriptName.empty()) return;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return;
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont && !file_; ++i) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      if (FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      if (index < 0 || index > 0xFFFF) continue;  // an instance of a variable face
      auto tables = std::make_unique<FontFileTables>();
      if (tables->Open(reinterpret_cast<const char*>(file), static_cast<unsigned>(index)) &&
          Agrees(raw, *tables, cff)) {
        file_ = std::move(tables);
      }
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  const FontFileTables* File() const { return file_.get(); }

 private:
  static bool Agrees(const QRawFont& raw, const FontFileTables& file, bool cff) {
    bool outlines = false;
    for (const char* tag : kSubsetTags) {
      if (std::string_view(tag) == (cff ? "CFF " : "glyf")) {
        outlines = file.Extent(tag).second > 0;
        continue;
      }
      const FaceTable own(raw, &file, tag);
      const FaceTable engine(raw, nullptr, tag);
      if (own.Bytes() != engine.Bytes()) return false;
    }
    return outlines;
  }

  std::unique_ptr<FontFileTables> file_;
};

// The outlines ("glyf") of the glyphs the font uses, with glyph 0 and the
// glyphs their composite glyphs are made of, each at its number and every
// other glyph empty; with them "loca" (long offsets) and a "head" that says
// so. The subsetter keeps only those glyphs and reads no other outline, so
// its subset is the subset of the whole table; the file is read for those
// outlines only. False when the face's outlines are not of that form.
bool UsedOutlines(const PdfFont& font, const FontFileTables& file, std::string& glyf, std::string& loca,
                  std::string& head) {
  head = file.Table("head");
  const std::string maxp = file.Table("maxp");
  const std::string offsets = file.Table("loca");
  const std::pair<std::uint64_t, std::uint64_t> outlines = file.Extent("glyf");
  const std::uint64_t glyfAt = outlines.first, glyfLength = outlines.second;
  if (head.size() < 54 || maxp.size() < 6 || glyfLength == 0) return false;
  const bool shortOffsets = LoadBe16(head.data() + 50) == 0;
  const unsigned count = LoadBe16(maxp.data() + 4);
  const std::size_t width = shortOffsets ? 2 : 4;
  if (count == 0 || offsets.size() < width * (std::size_t{count} + 1)) return false;
  auto offsetOf = [&](unsigned g) -> std::uint64_t {
    const char* p = offsets.data() + width * g;
    return shortOffsets ? 2 * std::uint64_t{LoadBe16(p)} : Be32At(p);
  };
  // The glyph's place in the table; empty when its offsets make no glyph.
  auto extentOf = [&](unsigned g) -> std::pair<std::uint64_t, std::uint64_t> {
    const std::uint64_t start = offsetOf(g), end = offsetOf(g + 1);
    if (start >= end || end > glyfLength) return {0, 0};
    return {start, end};
  };
  std::vector<bool> wanted(count, false);
  std::vector<unsigned> pending;
  auto want = [&](unsigned g) {
    if (g < count && !wanted[g]) {
      wanted[g] = true;
      pending.push_back(g);
    }
  };
  want(0);
  for (std::size_t g = 0; g < font.used.size(); ++g)
    if (font.used[g]) want(static_cast<unsigned>(g));
  // Composite glyphs (fewer than 0 contours) name the glyphs they are made of.
  std::string glyph;
  while (!pending.empty()) {
    const unsigned g = pending.back();
    pending.pop_back();
    const auto [start, end] = extentOf(g);
    glyph.clear();
    if (end - start < 10 || !file.Append(glyfAt + start, 2, glyph) || LoadBe16(glyph.data()) < 0x8000) continue;
    glyph.clear();
    if (!file.Append(glyfAt + start, end - start, glyph)) return false;
    for (std::size_t at = 10; at + 4 <= glyph.size();) {
      const unsigned flags = LoadBe16(glyph.data() + at);
      want(LoadBe16(glyph.data() + at + 2));
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!(flags & 0x0020)) break;
    }
  }
  std::uint64_t size = 0;
  loca.clear();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
  for (unsigned g = 0; g < count; ++g) {
    AppendBe32(loca, static_cast<std::uint32_t>(size));
    if (!wanted[g]) continue;
    const auto [start, end] = extentOf(g);
    if (start == end) continue;
    size += end - start;
    if (!runs.empty() && runs.back().second == start) runs.back().second = end;
    else runs.emplace_back(start, end);
  }
  AppendBe32(loca, static_cast<std::uint32_t>(size));
  if (size == 0) return false;
  glyf.clear();
  glyf.reserve(size);
  for (const auto& [start, end] : runs)
    if (!file.Append(glyfAt + start, end - start, glyf)) return false;
  head[50] = 0;
  head[51] = 1;
  return true;
}

// The face's tables as one font file, for the subsetter: the tables that
// draw glyphs and measure them, read from the face's own file when there is
// one (its outlines those of the glyphs used, when usedOnly), else copied
// out of the font engine. Empty when the own file cannot be read.
std::string FontFileOf(const PdfFont& font, const FontFileTables* own, bool usedOnly) {
  std::string glyf, loca, head;
  const bool used = own && usedOnly && !font.cff && UsedOutlines(font, *own, glyf, loca, head);
  struct Part {
    const char* tag = nullptr;
    std::uint64_t at = 0, length = 0;  // in the own file
    std::string_view bytes;            // or these
    std::unique_ptr<FaceTable> copy;
  };
  std::vector<Part> parts;
  for (const char* tag : kSubsetTags) {
    const std::string_view t(tag);
    Part part;
    part.tag = tag;
    if (used && (t == "glyf" || t == "loca" || t == "head")) {
      part.bytes = t == "glyf" ? std::string_view(glyf) : t == "loca" ? std::string_view(loca) : head;
      part.length = part.bytes.size();
    } else if (own) {
      std::tie(part.at, part.length) = own->Extent(t);
    } else {
      part.copy = std::make_unique<FaceTable>(font.raw, nullptr, tag);
      part.bytes = part.copy->Bytes();
      part.length = part.bytes.size();
    }
    if (part.length > 0) parts.push_back(std::move(part));
  }
  std::string file;
  AppendBe32(file, font.cff ? 0x4F54544Fu : 0x00010000u);
  const auto count = static_cast<unsigned>(parts.size());
  unsigned power = 1, log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  AppendBe16(file, count);
  AppendBe16(file, power * 16);
  AppendBe16(file, log);
  AppendBe16(file, count * 16 - power * 16);
  std::uint64_t offset = 12 + 16 * count;
  for (const Part& part : parts) {
    file += part.tag;
    AppendBe32(file, 0);  // checksum: not read
    AppendBe32(file, static_cast<std::uint32_t>(offset));
    AppendBe32(file, static_cast<std::uint32_t>(part.length));
    offset += (part.length + 3) & ~std::uint64_t{3};
  }
  if (offset > UINT_MAX) return {};
  file.reserve(offset);
  for (Part& part : parts) {
    if (part.bytes.data() || part.copy) file.append(part.bytes);
    else if (!own->Append(part.at, part.length, file)) return {};
    file.append((4 - part.length % 4) % 4, '\0');
    part.copy.reset();
  }
  return file;
}

// The subset of a font file with the font's used glyphs (and glyph 0), each
// keeping its number; empty when the subsetter fails.
std::string SubsetOf(const PdfFont& font, const std::string& whole) {
  hb_blob_t* blob =
      hb_blob_create(whole.data(), static_cast<unsigned>(whole.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_blob_destroy(blob);
  std::string out;
  if (hb_subset_input_t* input = hb_subset_input_create_or_fail()) {
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (std::size_t g = 0; g < font.used.size(); ++g)
      if (font.used[g]) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                         HB_SUBSET_FLAGS_NAME_LEGACY | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
    if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
      hb_blob_t* result = hb_face_reference_blob(subset);
      unsigned length = 0;
      const char* data = hb_blob_get_data(result, &length);
      if (data && length > 0) out.assign(data, length);
      hb_blob_destroy(result);
      hb_face_destroy(subset);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  return out;
}

// The font file with the used glyphs only, each keeping its number; the
// whole face's file should the subsetter fail.
std::string SubsetFont(const PdfFont& font) {
  const OwnFontFile own(font.raw, font.postScriptName, font.cff);
  std::string out = SubsetOf(font, FontFileOf(font, own.File(), true));
  if (!out.empty()) return out;
  std::string whole = FontFileOf(font, own.File(), false);
  if (whole.empty()) whole = FontFileOf(font, nullptr, false);
  out = SubsetOf(font, whole);
  return out.empty() ? whole : out;
}

std::string FontName(const PdfFont& font) {
  std::string name = font.postScriptName;
  for (QChar c : name.empty() ? font.raw.familyName() + font.raw.styleName() : QString()) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-') {
      name.push_back(static_cast<char>(u));
    }
  }
  if (name.empty()) name = "Font";
  // A subset's name starts with six capitals of its own.
  std::string tag;
  int n = font.index;
  for (int k = 0; k < 6; ++k) {
    tag.push_back(static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return tag + "+" + name;
}

// ---------------------------------------------------------------------------
// The document: file, fonts, pages.

struct PdfDocument {
  PdfFile file;
  int catalog = 0;
  int pageTree = 0;
  int info = 0;
  std::vector<int> pages;
  std::vector<std::unique_ptr<PdfFont>> fonts;
  std::map<std::string, PdfFont*> fontsByFace;
  std::vector<std::pair<QRawFont, PdfFont*>> recentFonts;  // by size
  int oneByteCMap = 0;                                     // the encoding of the fonts of one byte a glyph

  PdfFont& FontOf(const QRawFont& raw) {
    for (auto& [r, font] : recentFonts)
      if (r == raw) return *font;
    const std::string key = (raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') +
                             QString::number(raw.weight()) + QLatin1Char('|') + QString::number(raw.style()))
                                .toStdString();
    PdfFont*& font = fontsByFace[key];
    if (!font) {
      fonts.push_back(MakeFont(raw, static_cast<int>(fonts.size()) + 1));
      font = fonts.back().get();
      font->object = file.Reserve();
    }
    if (recentFonts.size() >= 64) recentFonts.erase(recentFonts.begin());
    recentFonts.emplace_back(raw, font);
    return *font;
  }

  void WriteFont(PdfFont& font) {
    const std::string name = FontName(font);
    const int descendant = file.Reserve();
    const int descriptor = file.Reserve();
    const int program = file.Reserve();
    const int toUnicode = file.Reserve();
    const std::string subset = SubsetFont(font);
    file.Stream(program, font.cff ? "/Subtype/OpenType" : "", subset);
    const QByteArray head = font.raw.fontTable("head");
    const QByteArray hhea = font.raw.fontTable("hhea");
    const double scale = 1000.0 / font.unitsPerEm;
    std::string d = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[";
    AppendNumbers(d,
                  {BeS16(head, 36) * scale, BeS16(head, 38) * scale, BeS16(head, 40) * scale, BeS16(head, 42) * scale});
    d += "]/ItalicAngle 0/Ascent ";
    AppendNumber(d, BeS16(hhea, 4) * scale);
    d += "/Descent ";
    AppendNumber(d, BeS16(hhea, 6) * scale);
    d += "/CapHeight ";
    AppendNumber(d, BeS16(hhea, 4) * scale);
    d += "/StemV 80";
    d += font.cff ? "/FontFile3 " : "/FontFile2 ";
    AppendInt(d, program);
    d += " 0 R>>";
    file.Object(descriptor, d);

    // Widths of the glyphs used, in runs of consecutive numbers.
    std::string widths = "[";
    for (std::size_t g = 0; g < font.used.size();) {
      if (!font.used[g]) {
        ++g;
        continue;
      }
      AppendInt(widths, static_cast<long long>(g));
      widths += "[";
      bool first = true;
      for (; g < font.used.size() && font.used[g]; ++g) {
        if (!first) widths.push_back(' ');
        first = false;
        AppendNumber(widths, font.Width(static_cast<quint32>(g)));
      }
      widths += "]";
    }
    widths += "]";
    std::string cid = font.cff ? "<</Type/Font/Subtype/CIDFontType0" : "<</Type/Font/Subtype/CIDFontType2";
    cid += "/BaseFont/" + name + "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ";
    AppendInt(cid, descriptor);
    cid += " 0 R/DW 1000/W " + widths;
    if (!font.cff) cid += "/CIDToGIDMap/Identity";
    cid += ">>";
    file.Object(descendant, cid);

    std::vector<std::size_t> mapped;
    for (std::size_t g = 0; g < font.used.size(); ++g)
      if (font.used[g] && font.unicode[g] != 0) mapped.push_back(g);
    file.Stream(toUnicode, "", ToUnicodeCMap(font, mapped, false));

    file.Object(font.object, Type0Font(name, "/Identity-H", descendant, toUnicode));
    if (font.narrowObject != 0) WriteNarrowFont(font, name, descendant, mapped);
  }

  // A composite font over the descendant font, with its encoding (a name
  // or a reference) and the map back to characters.
  static std::string Type0Font(const std::string& name, std::string_view encoding, int descendant, int toUnicode) {
    std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + name + "/Encoding";
    type0 += encoding;
    type0 += "/DescendantFonts[";
    AppendInt(type0, descendant);
    type0 += " 0 R]/ToUnicode ";
    AppendInt(type0, toUnicode);
    type0 += " 0 R>>";
    return type0;
  }

  // The characters of the given glyphs, for readers that rebuild the text;
  // codes of one byte or two, as the font reads its strings.
  static std::string ToUnicodeCMap(const PdfFont& font, const std::vector<std::size_t>& glyphs, bool oneByte) {
    std::string cmap =
        "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)"
        "/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n";
    cmap += oneByte ? "<00><FF>\n" : "<0000><FFFF>\n";
    cmap += "endcodespacerange\n";
    char entry[32];
    for (std::size_t at = 0; at < glyphs.size(); at += 100) {
      const std::size_t n = std::min<std::size_t>(100, glyphs.size() - at);
      AppendInt(cmap, static_cast<long long>(n));
      cmap += " beginbfchar\n";
      for (std::size_t k = at; k < at + n; ++k) {
        std::snprintf(entry, sizeof entry, oneByte ? "<%02X><%04X>\n" : "<%04X><%04X>\n",
                      static_cast<unsigned>(glyphs[k]), static_cast<unsigned>(font.unicode[glyphs[k]]));
        cmap += entry;
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n";
    return cmap;
  }

  // The font of one byte a glyph: the same glyphs by the same numbers, read
  // a byte at a time.
  void WriteNarrowFont(const PdfFont& font, const std::string& name, int descendant,
                       const std::vector<std::size_t>& mapped) {
    if (oneByteCMap == 0) {
      oneByteCMap = file.Reserve();
      file.Stream(oneByteCMap,
                  "/Type/CMap/CMapName/OneByteIdentity/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)"
                  "/Supplement 0>>",
                  "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)"
                  "/Ordering(Identity)/Supplement 0>>def\n/CMapName/OneByteIdentity def\n/CMapType 1 def\n"
                  "1 begincodespacerange\n<00><FF>\nendcodespacerange\n1 begincidrange\n<00><FF>0\nendcidrange\n"
                  "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
    }
    const int toUnicode = file.Reserve();
    std::vector<std::size_t> narrow;
    for (std::size_t g : mapped)
      if (g < 256) narrow.push_back(g);
    file.Stream(toUnicode, "", ToUnicodeCMap(font, narrow, true));
    std::string encoding = " ";
    AppendInt(encoding, oneByteCMap);
    encoding += " 0 R";
    file.Object(font.narrowObject, Type0Font(name, encoding, descendant, toUnicode));
  }
};

// ---------------------------------------------------------------------------
// The paint engine that writes a page.

class PdfPageEngine : public QPaintEngine {
 public:
  explicit PdfPageEngine(PdfDocument& document) : QPaintEngine(AllFeatures), document_(document) {}

  // A page of `size` device pixels whose origin is `offset` pixels into a
  // paper of `paper` pixels, at `dpi`.
  void StartPage(QSize size, QPoint offset, QSize paper, int dpi) {
    pageRect_ = QRect(QPoint(0, 0), size);
    content_.clear();
    fontsUsed_.clear();
    imagesUsed_.clear();
    const double s = 72.0 / dpi;
    mediaWidth_ = paper.width() * s;
    mediaHeight_ = paper.height() * s;
    AppendNumbers(content_, {s, 0, 0, -s, offset.x() * s, mediaHeight_ - offset.y() * s});
    content_ += " cm\nq\n";
    unit_ = dpi / 254.0;
    ResetState();
  }
  // The page's content and its page object.
  bool EndPage() {
    EndText();
    content_ += "Q\n";
    const int contents = document_.file.Reserve();
    document_.file.Stream(contents, "", ContentWithText());
    const int page = document_.file.Reserve();
    std::string dictionary = "<</Type/Page/Parent ";
    AppendInt(dictionary, document_.pageTree);
    dictionary += " 0 R/MediaBox[0 0 ";
    AppendNumbers(dictionary, {mediaWidth_, mediaHeight_});
    dictionary += "]/Resources<<";
    if (!fontsUsed_.empty()) {
      dictionary += "/Font<<";
      for (const auto& [index, object] : fontsUsed_) {
        dictionary += index > 0 ? "/F" : "/G";
        AppendInt(dictionary, std::abs(index));
        dictionary += ' ';
        AppendInt(dictionary, object);
        dictionary += " 0 R";
      }
      dictionary += ">>";
    }
    if (!imagesUsed_.empty()) {
      dictionary += "/XObject<<";
      for (int object : imagesUsed_) {
        dictionary += "/I";
        AppendInt(dictionary, object);
        dictionary += ' ';
        AppendInt(dictionary, object);
        dictionary += " 0 R";
      }
      dictionary += ">>";
    }
    dictionary += ">>/Contents ";
    AppendInt(dictionary, contents);
    dictionary += " 0 R>>";
    document_.file.Object(page, dictionary);
    document_.pages.push_back(page);
    content_.clear();
    content_.shrink_to_fit();
    return document_.file.ok();
  }

  // A run of glyphs the next drawing of glyphs draws, with the characters
  // they show (none: copies of glyphs, drawn as outlines).
  void SetPendingRun(const QGlyphRun* run, QPointF offset, const QString* characters, const QFont* font) {
    pendingRun_ = run;
    pendingOffset_ = offset;
    pendingCharacters_ = characters;
    pendingFont_ = font;
  }
  // Characters drawn thicker by this many pixels (synthetic bold).
  void SetBoldStroke(double width) { boldStroke_ = width; }

  bool begin(QPaintDevice*) override {
    setActive(true);
    return true;
  }
  bool end() override {
    setActive(false);
    return true;
  }
  Type type() const override { return QPaintEngine::User; }

  void updateState(const QPaintEngineState& state) override {
    const DirtyFlags flags = state.state();
    if (flags & DirtyTransform) transform_ = state.transform();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyClipEnabled) {
      clipEnabled_ = state.isClipEnabled();
      ++clipId_;
    }
    if (flags & DirtyClipRegion) SetClip(state.clipOperation(), state.clipRegion(), nullptr);
    if (flags & DirtyClipPath) {
      const QPainterPath path = state.clipPath();
      SetClip(state.clipOperation(), QRegion(), &path);
    }
  }

  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      QPainterPath path;
      path.addRect(rects[i]);
      if (transform_.type() <= QTransform::TxTranslate && SolidBrush() && !Strokes()) {
        FillRect(rects[i].translated(transform_.dx(), transform_.dy()));
      } else {
        Shape(path, true, true);
      }
    }
  }
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) {
      const QRectF r(rects[i]);
      drawRects(&r, 1);
    }
  }
  void drawLines(const QLineF* lines, int count) override {
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
      path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
    }
    Shape(path, false, true);
  }
  void drawLines(const QLine* lines, int count) override {
    QPainterPath path;
    for (int i = 0; i < count; ++i) {
      path.moveTo(lines[i].p1());
      path.lineTo(lines[i].p2());
    }
    Shape(path, false, true);
  }
  void drawPath(const QPainterPath& path) override { Shape(path, true, true); }
  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    if (count <= 0) return;
    QPainterPath path;
    path.moveTo(points[0]);
    for (int i = 1; i < count; ++i) path.lineTo(points[i]);
    if (mode == PolylineMode) {
      Shape(path, false, true);
      return;
    }
    path.closeSubpath();
    path.setFillRule(mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    Shape(path, true, true);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    std::vector<QPointF> p(points, points + std::max(0, count));
    drawPolygon(p.data(), count, mode);
  }
  void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
  }
  void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
    if (image.isNull() || r.isEmpty()) return;
    const QRect part = sr.toAlignedRect().intersected(image.rect());
    if (part.isEmpty()) return;
    const auto key =
        std::make_pair(image.cacheKey(), std::array<int, 4>{part.x(), part.y(), part.width(), part.height()});
    int object = 0;
    if (auto it = images_.find(key); it != images_.end()) {
      object = it->second;
    } else {
      object = WriteImage(part == image.rect() ? image : image.copy(part));
      if (images_.size() > 4096) images_.clear();
      images_[key] = object;
    }
    if (object == 0) return;
    PlaceImage(object, QTransform(r.width(), 0, 0, -r.height(), r.x(), r.y() + r.height()) * transform_);
  }

  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    if (pendingRun_) {
      const QGlyphRun& run = *pendingRun_;
      const QList<quint32> glyphs = run.glyphIndexes();
      QList<QPointF> positions = run.positions();
      for (QPointF& at : positions) at += pendingOffset_;
      const QString* characters = pendingCharacters_;
      pendingRun_ = nullptr;
      const QRawFont raw = run.rawFont();
      if (!characters || characters->isEmpty() || characters->size() != glyphs.size()) {
        Outlines(raw, glyphs.constData(), positions.constData(), static_cast<int>(glyphs.size()));
      } else {
        ShowGlyphs(raw, glyphs.constData(), positions.constData(), characters->constData(),
                   static_cast<int>(glyphs.size()), pendingFont_ ? *pendingFont_ : QFont());
      }
      return;
    }
    TextItem(p, item);
  }

 private:
  // ---- state kept for the content written so far
  void ResetState() {
    inText_ = false;
    tjOpen_ = false;
    held_.clear();
    heldGlyphs_.clear();
    emittedClipId_ = 0;
    emittedClipOn_ = false;
    ForgetGraphics();
    transform_ = QTransform();
    pen_ = QPen();
    brush_ = QBrush();
    clipEnabled_ = false;
    clipOn_ = false;
    ++clipId_;
  }
  void ForgetGraphics() {
    fillColor_ = kNone;
    strokeColor_ = kNone;
    lineWidth_ = -1;
    dash_.clear();
    dashSet_ = false;
    capJoin_ = -1;
    font_ = nullptr;
    fontSize_ = -1;
    render_ = 0;
    scaleX_ = 100;
    textStateForgotten_ = true;
  }
  static constexpr QRgb kNone = 0x01000000;  // no colour written yet (alpha 1)

  // ---- clipping
  bool ClipActive() const { return clipEnabled_ && clipOn_; }
  void SetClip(Qt::ClipOperation op, const QRegion& region, const QPainterPath* path) {
    ++clipId_;
    if (op == Qt::NoClip) {
      clipOn_ = false;
      return;
    }
    clipEnabled_ = true;
    // Into device pixels.
    QRegion deviceRegion;
    QPainterPath devicePath;
    bool isRegion = path == nullptr;
    if (isRegion) {
      if (transform_.type() <= QTransform::TxTranslate) {
        deviceRegion = region.translated(qRound(transform_.dx()), qRound(transform_.dy()));
      } else {
        QPainterPath p;
        p.addRegion(region);
        devicePath = transform_.map(p);
        isRegion = false;
      }
    } else {
      devicePath = transform_.map(*path);
      // A path of one upright rectangle is a region.
      const QRectF box = devicePath.boundingRect();
      QPainterPath rect;
      rect.addRect(box);
      if (devicePath.elementCount() <= 5 && devicePath.contains(box.adjusted(0.01, 0.01, -0.01, -0.01)) &&
          box == box.toAlignedRect()) {
        deviceRegion = QRegion(box.toAlignedRect());
        isRegion = true;
      }
    }
    if (op == Qt::IntersectClip && clipOn_) {
      if (isRegion && clipIsRegion_) {
        clipRegion_ = clipRegion_.intersected(deviceRegion);
      } else {
        QPainterPath a = clipIsRegion_ ? RegionPath(clipRegion_) : clipPath_;
        QPainterPath b = isRegion ? RegionPath(deviceRegion) : devicePath;
        clipPath_ = a.intersected(b);
        clipIsRegion_ = false;
      }
    } else {
      clipIsRegion_ = isRegion;
      clipRegion_ = deviceRegion;
      clipPath_ = devicePath;
    }
    clipOn_ = true;
    // A clip that holds the whole page cuts nothing.
    if (clipIsRegion_ && clipRegion_.rectCount() == 1 && clipRegion_.boundingRect().contains(pageRect_))
      clipOn_ = false;
  }
  static QPainterPath RegionPath(const QRegion& region) {
    QPainterPath p;
    p.addRegion(region);
    return p;
  }
  // Whether the clip leaves everything of `bounds` (device pixels) drawn.
  bool ClipHolds(const QRectF& bounds) const {
    if (clipIsRegion_) {
      const QRect box = bounds.toAlignedRect();
      if (clipRegion_.rectCount() == 1) return clipRegion_.boundingRect().contains(box);
      return QRegion(box).subtracted(clipRegion_).isEmpty();
    }
    return clipPath_.contains(bounds);
  }
  QRectF ClipBounds() const {
    if (!ClipActive()) return QRectF(pageRect_);
    return clipIsRegion_ ? QRectF(clipRegion_.boundingRect()) : clipPath_.boundingRect();
  }
  // Makes the file's clip right for drawing within `bounds`: a clip that
  // changes nothing there (the line painter's clip around the text of its
  // line) is not written, so the lines of a page share one text object.
  void PrepareClip(const QRectF& bounds) {
    const bool active = ClipActive();
    if (!active && !emittedClipOn_) return;
    if (active && emittedClipOn_ && emittedClipId_ == clipId_) return;
    const bool wantedHolds = !active || ClipHolds(bounds);
    const bool writtenHolds = !emittedClipOn_ || emittedHolds(bounds);
    if (wantedHolds && writtenHolds) return;
    EndText();
    content_ += "Q q\n";
    ForgetGraphics();
    if (wantedHolds) {
      // No clip at all serves as well here, and the next lines too.
      emittedClipOn_ = false;
      return;
    }
    emittedClipOn_ = active;
    emittedClipId_ = clipId_;
    emittedIsRegion_ = clipIsRegion_;
    emittedRegion_ = clipRegion_;
    emittedPath_ = clipPath_;
    if (!active) return;
    if (clipIsRegion_) {
      for (const QRect& r : clipRegion_) {
        AppendNumbers(content_, {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                                 static_cast<double>(r.height())});
        content_ += " re\n";
      }
      content_ += "W n\n";
    } else {
      WritePath(clipPath_, QTransform());
      content_ += clipPath_.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
    }
  }
  bool emittedHolds(const QRectF& bounds) const {
    if (emittedIsRegion_) {
      const QRect box = bounds.toAlignedRect();
      if (emittedRegion_.rectCount() == 1) return emittedRegion_.boundingRect().contains(box);
      return QRegion(box).subtracted(emittedRegion_).isEmpty();
    }
    return emittedPath_.contains(bounds);
  }

  // ---- colours and lines
  static QRgb Opaque(const QColor& c) { return c.rgb() & 0x00FFFFFF; }
  void AppendColor(QRgb c) { AppendNumbers(content_, {qRed(c) / 255.0, qGreen(c) / 255.0, qBlue(c) / 255.0}); }
  void FillColor(const QColor& color) {
    const QRgb c = Opaque(color);
    if (c == fillColor_) return;
    CloseTJ();
    fillColor_ = c;
    AppendColor(c);
    content_ += " rg\n";
  }
  void StrokeColor(const QColor& color) {
    const QRgb c = Opaque(color);
    if (c == strokeColor_) return;
    CloseTJ();
    strokeColor_ = c;
    AppendColor(c);
    content_ += " RG\n";
  }
  void LineWidth(double w) {
    if (w == lineWidth_) return;
    CloseTJ();
    lineWidth_ = w;
    AppendNumber(content_, w);
    content_ += " w\n";
  }
  double PenWidth() const {
    double w = pen_.widthF();
    if (w <= 0) return 1;
    if (!pen_.isCosmetic()) w *= std::sqrt(std::abs(transform_.determinant()));
    return w;
  }
  void PenState() {
    const double w = PenWidth();
    LineWidth(w);
    const int cap = pen_.capStyle() == Qt::RoundCap ? 1 : pen_.capStyle() == Qt::SquareCap ? 2 : 0;
    const int join = pen_.joinStyle() == Qt::RoundJoin ? 1 : pen_.joinStyle() == Qt::BevelJoin ? 2 : 0;
    if (cap * 3 + join != capJoin_) {
      capJoin_ = cap * 3 + join;
      AppendInt(content_, cap);
      content_ += " J ";
      AppendInt(content_, join);
      content_ += " j\n";
    }
    std::string dash;
    if (pen_.style() != Qt::SolidLine) {
      dash = "[";
      bool first = true;
      for (qreal d : pen_.dashPattern()) {
        if (!first) dash.push_back(' ');
        first = false;
        AppendNumber(dash, d * w);
      }
      dash += "]0 d\n";
    } else {
      dash = "[]0 d\n";
    }
    if (!dashSet_ || dash != dash_) {
      dashSet_ = true;
      dash_ = dash;
      content_ += dash;
    }
  }
  bool SolidBrush() const { return brush_.style() == Qt::SolidPattern && brush_.color().alpha() > 0; }
  bool Strokes() const {
    return pen_.style() != Qt::NoPen && pen_.brush().style() != Qt::NoBrush && pen_.color().alpha() > 0;
  }

  // ---- shapes
  void WritePath(const QPainterPath& path, const QTransform& t) {
    const bool plain = t.type() == QTransform::TxNone;
    auto point = [&](qreal x, qreal y) {
      if (plain) {
        AppendNumbers(content_, {x, y});
      } else {
        const QPointF p = t.map(QPointF(x, y));
        AppendNumbers(content_, {p.x(), p.y()});
      }
    };
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element& e = path.elementAt(i);
      if (e.type == QPainterPath::MoveToElement) {
        point(e.x, e.y);
        content_ += " m\n";
      } else if (e.type == QPainterPath::LineToElement) {
        point(e.x, e.y);
        content_ += " l\n";
      } else if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
        const QPainterPath::Element& c2 = path.elementAt(i + 1);
        const QPainterPath::Element& end = path.elementAt(i + 2);
        point(e.x, e.y);
        content_ += ' ';
        point(c2.x, c2.y);
        content_ += ' ';
        point(end.x, end.y);
        content_ += " c\n";
        i += 2;
      }
    }
  }
  void FillRect(const QRectF& r) {
    EndText();
    PrepareClip(r);
    FillColor(brush_.color());
    AppendNumbers(content_, {r.x(), r.y(), r.width(), r.height()});
    content_ += " re f\n";
  }
  // A path in the painter's coordinates filled with the brush and/or
  // stroked with the pen.
  void Shape(const QPainterPath& path, bool fill, bool stroke) {
    if (path.isEmpty()) return;
    const QRectF deviceBounds = transform_.map(path).boundingRect();
    bool fills = fill && brush_.style() != Qt::NoBrush && brush_.color().alpha() > 0;
    if (fills && brush_.style() != Qt::SolidPattern) {
      // Patterns, hatches, gradients and textures: as a picture.
      Rasterize(deviceBounds, [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.drawPath(path);
      });
      fills = false;
    }
    const bool strokes = stroke && Strokes();
    if (!fills && !strokes) return;
    EndText();
    const double grow = strokes ? PenWidth() : 0;
    PrepareClip(deviceBounds.adjusted(-grow, -grow, grow, grow));
    if (fills) FillColor(brush_.color());
    if (strokes) {
      StrokeColor(pen_.color());
      PenState();
    }
    WritePath(path, transform_);
    const bool evenOdd = path.fillRule() == Qt::OddEvenFill;
    if (fills && strokes) {
      content_ += evenOdd ? "B*\n" : "B\n";
    } else if (fills) {
      content_ += evenOdd ? "f*\n" : "f\n";
    } else {
      content_ += "S\n";
    }
  }
  // Draws something the file has no form for into a picture of the part of
  // the page it covers, at the page's resolution.
  void Rasterize(const QRectF& deviceBounds, const std::function<void(QPainter&)>& draw) {
    QRect area = deviceBounds.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(pageRect_);
    area = area.intersected(ClipBounds().toAlignedRect());
    if (area.isEmpty()) return;
    QImage image;
    try {
      image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    } catch (const std::bad_alloc&) {
      return;
    }
    if (image.isNull()) return;
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.translate(-area.topLeft());
      if (ClipActive()) {
        if (clipIsRegion_) {
          p.setClipRegion(clipRegion_);
        } else {
          p.setClipPath(clipPath_);
        }
      }
      p.setTransform(transform_, true);
      p.setPen(pen_);
      p.setBrush(brush_);
      draw(p);
    }
    const int object = WriteImage(image);
    if (object != 0) {
      PlaceImage(object, QTransform(area.width(), 0, 0, -area.height(), area.x(), area.y() + area.height()));
    }
  }

  // ---- pictures
  int WriteImage(const QImage& source) {
    PdfFile& file = document_.file;
    const int w = source.width();
    const int h = source.height();
    std::string dictionary = "/Type/XObject/Subtype/Image/Width ";
    AppendInt(dictionary, w);
    dictionary += "/Height ";
    AppendInt(dictionary, h);
    std::string data;
    const bool mono = source.format() == QImage::Format_Mono || source.format() == QImage::Format_MonoLSB;
    if (mono && source.colorCount() == 2 && qGray(source.color(0)) != qGray(source.color(1))) {
      // One bit a pixel stays one bit a pixel.
      const QImage bits = source.convertToFormat(QImage::Format_Mono);
      const int row = (w + 7) / 8;
      data.reserve(static_cast<std::size_t>(row) * static_cast<std::size_t>(h));
      for (int y = 0; y < h; ++y)
        data.append(reinterpret_cast<const char*>(bits.constScanLine(y)), static_cast<std::size_t>(row));
      dictionary += "/ColorSpace/DeviceGray/BitsPerComponent 1";
      if (qGray(bits.color(0)) > qGray(bits.color(1))) dictionary += "/Decode[1 0]";
      const int object = file.Reserve();
      file.Stream(object, dictionary, data);
      return object;
    }
    QImage rgb;
    QImage alpha;
    try {
      rgb = source.convertToFormat(QImage::Format_RGB888);
      if (source.hasAlphaChannel()) {
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        bool opaque = true;
        alpha = QImage(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
          const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
          uchar* out = alpha.scanLine(y);
          for (int x = 0; x < w; ++x) {
            out[x] = static_cast<uchar>(qAlpha(in[x]));
            opaque = opaque && out[x] == 255;
          }
        }
        if (opaque) alpha = QImage();
      }
    } catch (const std::bad_alloc&) {
      return 0;
    }
    if (rgb.isNull()) return 0;
    data.reserve(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      data.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), static_cast<std::size_t>(w) * 3);
    dictionary += "/ColorSpace/DeviceRGB/BitsPerComponent 8";
    if (!alpha.isNull()) {
      std::string mask;
      for (int y = 0; y < h; ++y)
        mask.append(reinterpret_cast<const char*>(alpha.constScanLine(y)), static_cast<std::size_t>(w));
      const int maskObject = file.Reserve();
      std::string maskDictionary = "/Type/XObject/Subtype/Image/Width ";
      AppendInt(maskDictionary, w);
      maskDictionary += "/Height ";
      AppendInt(maskDictionary, h);
      maskDictionary += "/ColorSpace/DeviceGray/BitsPerComponent 8";
      file.Stream(maskObject, maskDictionary, mask);
      dictionary += "/SMask ";
      AppendInt(dictionary, maskObject);
      dictionary += " 0 R";
    }
    const int object = file.Reserve();
    file.Stream(object, dictionary, data);
    return object;
  }
  // Draws an image with the matrix that takes its unit square to the page.
  void PlaceImage(int object, const QTransform& m) {
    EndText();
    PrepareClip(m.mapRect(QRectF(0, 0, 1, 1)));
    if (std::find(imagesUsed_.begin(), imagesUsed_.end(), object) == imagesUsed_.end()) imagesUsed_.push_back(object);
    content_ += "q ";
    AppendNumbers(content_, {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()});
    content_ += " cm/I";
    AppendInt(content_, object);
    content_ += " Do Q\n";
  }

  // ---- text
  // The text of a page is held until the page ends: each string of glyphs
  // as the glyphs and the places they stand. A face's advances are one for
  // the whole file, so the glyphs a page shows first get theirs from the
  // page: the step the layout gives them there, as a mean of their steps
  // (the layout places characters on whole tenths of a millimetre, so that
  // a character's step jitters by a tenth about its true step, and a first
  // step alone would let every later use drift off). The string then
  // moves the pen only where a glyph would stand too far off its place,
  // and a string further on the same line goes on from where the last one
  // left the pen.

  // A glyph of a held string and where it stands (device pixels along the
  // baseline); a blank put between words stands where the glyph before it
  // ends (NaN).
  struct HeldGlyph {
    quint32 glyph = 0;
    double x = 0;
  };
  // A string of glyphs of one font at one size, with what places it.
  struct HeldString {
    std::size_t at = 0;     // where in the page's content it goes
    std::size_t first = 0;  // its glyphs in heldGlyphs_
    std::size_t end = 0;
    PdfFont* font = nullptr;
    double size = 0;  // the glyphs' em across, device pixels
    // An upright string stands on the baseline `y` where its first glyph
    // is (near enough), moved there from the last string's line or, the
    // first of a text object, by a text matrix of its own; another string
    // carries its text matrix as written, its first glyph at the origin.
    bool upright = true;
    bool moves = false;
    double y = 0;
    std::string matrix;
    // An upright string on about the same baseline further on from the
    // last one of its text object: it goes on from where the last one
    // left the pen, its baseline raised or lowered from the line's.
    bool follows = false;
    // The text state was restored to the page's own before it.
    bool fresh = false;
    bool narrow = false;  // one byte a glyph
  };
  // What the strings written so far have set: the line's place (its x in
  // tenths of a device pixel), the rise of the baseline from it, and the
  // pen after the last string where the file knows it.
  struct TextPlace {
    long long lineX = 0;
    double lineY = 0;
    double rise = 0;
    double pen = NAN;
  };

  void BeginText() {
    if (inText_) return;
    content_ += "BT\n";
    inText_ = true;
    lineMatrixPlain_ = false;  // the first line sets the whole matrix
    tjOpen_ = false;
  }
  void CloseTJ() {
    if (!tjOpen_) return;
    held_.back().end = heldGlyphs_.size();
    tjOpen_ = false;
  }
  void EndText() {
    if (!inText_) return;
    CloseTJ();
    content_ += "ET\n";
    inText_ = false;
  }
  void OpenString(PdfFont& font, double size, bool upright, double y, std::string matrix, bool follows) {
    HeldString s;
    s.follows = follows;
    s.narrow = fontNarrow_;
    s.fresh = textStateForgotten_;
    textStateForgotten_ = false;
    s.at = content_.size();
    s.first = s.end = heldGlyphs_.size();
    s.font = &font;
    s.size = size;
    s.upright = upright;
    s.moves = upright && lineMatrixPlain_;
    s.y = y;
    s.matrix = std::move(matrix);
    held_.push_back(std::move(s));
    tjOpen_ = true;
  }

  // The typical step of a glyph (thousandths of an em) among `steps`: the
  // mean of those near the middle one, so that a step that is no step of
  // the glyph (to a character moved for its punctuation, say) leaves it as
  // it is. `near` is how far off a step still counts.
  static double TypicalStep(std::vector<double>& steps, double near) {
    std::sort(steps.begin(), steps.end());
    const double middle = steps[steps.size() / 2];
    double sum = 0;
    int n = 0;
    for (double s : steps) {
      if (std::abs(s - middle) > near) continue;
      sum += s;
      ++n;
    }
    return n > 0 ? sum / n : middle;
  }
  // Gives the glyphs that the page's strings step from and that have no
  // advance yet theirs.
  void DecideAdvances() {
    std::map<std::pair<PdfFont*, quint32>, std::vector<double>> steps;
    std::map<std::pair<PdfFont*, quint32>, double> sizes;
    auto near = [&](double size) { return 1.5 * unit_ * 1000 / size; };
    auto decide = [&] {
      for (auto& [key, list] : steps) key.first->Decide(key.second, TypicalStep(list, near(sizes[key])));
      steps.clear();
    };
    // Glyphs between glyphs: the steps to the next. Most glyphs of a face
    // may step by one cell (a Chinese face's): a glyph of few steps on the
    // page that agree with the face's typical step takes that, which more
    // steps tell.
    std::map<PdfFont*, std::vector<double>> faceSteps;
    std::map<PdfFont*, double> faceSizes;
    // The last glyph of a string that another follows steps to the first
    // of that one, but for a blank between.
    for (std::size_t n = 1; n < held_.size(); ++n) {
      const HeldString& before = held_[n - 1];
      const HeldString& s = held_[n];
      if (!s.follows || before.end == before.first || s.end == s.first) continue;
      const HeldGlyph& a = heldGlyphs_[before.end - 1];
      const double room = heldGlyphs_[s.first].x - a.x;
      if (std::isnan(a.x) || room >= (before.font->DesignWidth(a.glyph) / 1000.0 + 0.24) * before.size) continue;
      const double step = room * 1000 / before.size;
      faceSteps[before.font].push_back(step);
      faceSizes[before.font] = before.size;
      if (before.font->Decided(a.glyph)) continue;
      steps[{before.font, a.glyph}].push_back(step);
      sizes[{before.font, a.glyph}] = before.size;
    }
    for (const HeldString& s : held_) {
      for (std::size_t k = s.first; k + 1 < s.end; ++k) {
        const HeldGlyph& a = heldGlyphs_[k];
        const HeldGlyph& b = heldGlyphs_[k + 1];
        if (std::isnan(a.x) || std::isnan(b.x)) continue;
        const double step = (b.x - a.x) * 1000 / s.size;
        faceSteps[s.font].push_back(step);
        faceSizes[s.font] = s.size;
        if (s.font->Decided(a.glyph)) continue;
        steps[{s.font, a.glyph}].push_back(step);
        sizes[{s.font, a.glyph}] = s.size;
      }
    }
    std::map<PdfFont*, double> faceStep;
    for (auto& [face, list] : faceSteps) faceStep[face] = TypicalStep(list, near(faceSizes[face]));
    for (auto& [key, list] : steps) {
      constexpr std::size_t kFew = 10;
      const double own = TypicalStep(list, near(sizes[key]));
      const double face = faceStep[key.first];
      key.first->Decide(key.second, list.size() < kFew && std::abs(own - face) <= near(sizes[key]) ? face : own);
    }
    steps.clear();
    // Blanks: the room between the words past the glyph before.
    for (const HeldString& s : held_) {
      for (std::size_t k = s.first + 1; k + 1 < s.end; ++k) {
        const HeldGlyph& a = heldGlyphs_[k - 1];
        const HeldGlyph& b = heldGlyphs_[k];
        const HeldGlyph& c = heldGlyphs_[k + 1];
        if (!std::isnan(b.x) || std::isnan(a.x) || std::isnan(c.x)) continue;
        if (!s.font->Decided(a.glyph) || s.font->Decided(b.glyph)) continue;
        steps[{s.font, b.glyph}].push_back((c.x - a.x) * 1000 / s.size - s.font->Width(a.glyph));
        sizes[{s.font, b.glyph}] = s.size;
      }
    }
    decide();
    // Any other glyph something follows: its own advance; but a glyph
    // before a blank keeps its advance open (the string ends after the
    // blank).
    for (const HeldString& s : held_)
      for (std::size_t k = s.first; k + 1 < s.end; ++k)
        if (!std::isnan(heldGlyphs_[k + 1].x)) s.font->Decide(heldGlyphs_[k].glyph, NAN);
  }
  // Whether the string `s` ends after its glyph `k` and goes on in a string
  // of its own: a blank after a glyph whose advance is still open.
  bool EndsAfter(const HeldString& s, std::size_t k) const {
    return k > s.first && k + 1 < s.end && std::isnan(heldGlyphs_[k].x) && !s.font->Decided(heldGlyphs_[k - 1].glyph);
  }

  // The page's content with its strings in their places.
  std::string ContentWithText() {
    if (held_.empty()) return std::move(content_);
    DecideAdvances();
    std::string out;
    out.reserve(content_.size() + heldGlyphs_.size() * 4 + held_.size() * 16);
    std::size_t done = 0;
    TextPlace place;
    for (const HeldString& s : held_) {
      out.append(content_, done, s.at - done);
      done = s.at;
      WriteString(s, out, place);
    }
    out.append(content_, done, std::string::npos);
    held_.clear();
    heldGlyphs_.clear();
    return out;
  }

  static void AppendGlyph(std::string& out, quint32 glyph, bool narrow) {
    const char bytes[2] = {static_cast<char>((glyph >> 8) & 0xFF), static_cast<char>(glyph & 0xFF)};
    for (const char c : std::string_view(bytes + (narrow ? 1 : 0), narrow ? 1 : 2)) {
      if (c == '(' || c == ')' || c == '\\') {
        out += '\\';
        out += c;
      } else if (c == '\r') {
        out += "\\r";
      } else {
        out += c;
      }
    }
  }

  // The whole number in [lo, hi] that is the roundest (a multiple of 1000,
  // 100, 10 or 5, else any), the nearest to the middle among those (the
  // middle's own where none is): a few such numbers again and again pack
  // smaller than many.
  static long long Roundest(double lo, double hi) {
    const double middle = (lo + hi) / 2;
    for (long long grain : {1000LL, 100LL, 10LL, 5LL}) {
      const double g = static_cast<double>(grain);
      const double n = std::round(middle / g) * g;
      if (n >= lo - 1e-9 && n <= hi + 1e-9) return static_cast<long long>(n);
      const double below = std::floor(middle / g) * g, above = std::ceil(middle / g) * g;
      if (below >= lo - 1e-9) return static_cast<long long>(below);
      if (above <= hi + 1e-9) return static_cast<long long>(above);
    }
    const double first = std::ceil(lo - 1e-9), last = std::floor(hi + 1e-9);
    return std::llround(first <= last ? std::clamp(std::round(middle), first, last) : middle);
  }

  // A string with the fewest moves of the pen that leave each glyph no
  // further than the tolerance off its place: from where a move (or the
  // string's start) puts the pen, the glyphs go on by their advances as
  // far as one place of the pen can serve them all, and that place is
  // taken; only the glyph that none can serve needs the next move. The
  // start of an upright string is free too, to a tenth of a pixel; a
  // string that follows another starts where the pen is when that serves.
  void WriteString(const HeldString& s, std::string& out, TextPlace& at) const {
    const double size = s.size;
    const double t = tolerance_;
    PdfFont& font = *s.font;
    if (s.fresh) at.rise = 0;
    auto rise = [&](double r) {
      if (std::abs(r - at.rise) < 1e-9) return;
      AppendNumber(out, r);
      out += " Ts\n";
      at.rise = r;
    };
    for (std::size_t first = s.first; first < s.end;) {
      // The glyphs up to a blank after an open advance, or all.
      std::size_t last = first;
      while (last < s.end && !(s.upright && EndsAfter(s, last))) ++last;
      if (last < s.end) ++last;
      const bool fromPen = first == s.first && s.follows && std::isfinite(at.pen);
      const bool moves = first == s.first ? s.moves : true;
      double pen = fromPen ? at.pen : s.upright ? NAN : heldGlyphs_[first].x;
      if (fromPen) {
        rise(at.lineY - s.y);
        out += '[';
      }
      bool open = false;  // a string of glyphs in the array
      for (std::size_t i = first; i < last;) {
        const bool start = i == first && !fromPen;
        // Places the pen may take: on a tenth of a pixel at the start,
        // else a whole thousandth of an em from where it is.
        auto serves = [&](double lo, double hi) {
          if (start && !s.upright) return lo <= pen && pen <= hi;
          if (start) return std::ceil(lo * 10 - 1e-9) <= std::floor(hi * 10 + 1e-9);
          return std::ceil((pen - hi) * 1000 / size - 1e-9) <= std::floor((pen - lo) * 1000 / size + 1e-9);
        };
        // How far from glyph i one place of the pen serves.
        double lo = -HUGE_VAL, hi = HUGE_VAL, advanced = 0;
        std::size_t j = i;
        for (; j < last; ++j) {
          if (j > i) advanced += font.Width(heldGlyphs_[j - 1].glyph) * size / 1000;
          const double x = heldGlyphs_[j].x;
          if (std::isnan(x)) continue;
          const double l = std::max(lo, x - t - advanced);
          const double h = std::min(hi, x + t - advanced);
          if (l > h || !serves(l, h)) break;
          lo = l;
          hi = h;
        }
        if (j == i) {
          // A glyph no place serves (an em of thousands of pixels): the
          // nearest.
          lo = hi = heldGlyphs_[i].x;
          ++j;
        }
        double place = pen;
        if (start && s.upright) {
          // A whole pixel where one serves, else a tenth.
          const double middle = (lo + hi) / 2;
          const double whole = std::round(middle);
          const long long tenths = whole >= lo && whole <= hi ? std::llround(whole * 10) : std::llround(middle * 10);
          rise(0);
          if (moves) {
            AppendNumbers(out, {static_cast<double>(tenths - at.lineX) / 10, at.lineY - s.y});
            out += " Td[";
          } else {
            out += "1 0 0 -1 ";
            AppendNumbers(out, {static_cast<double>(tenths) / 10, s.y});
            out += " Tm[";
          }
          at.lineX = tenths;
          at.lineY = s.y;
          place = static_cast<double>(tenths) / 10;
        } else if (start) {
          rise(0);
          out += s.matrix;
          out += '[';
        } else if (!(lo <= pen && pen <= hi)) {
          const long long n = Roundest((pen - hi) * 1000 / size, (pen - lo) * 1000 / size);
          if (open) out += ')';
          open = false;
          AppendInt(out, n);
          place = pen - static_cast<double>(n) * size / 1000;
        }
        pen = place;
        if (!open) out += '(';
        open = true;
        for (std::size_t k = i; k < j; ++k) {
          AppendGlyph(out, heldGlyphs_[k].glyph, s.narrow);
          pen += font.Width(heldGlyphs_[k].glyph) * size / 1000;
        }
        i = j;
      }
      out += open ? ")]TJ\n" : "]TJ\n";
      // Where the pen stands after the string, where the last glyph's
      // advance is the file's.
      at.pen = s.upright && font.Decided(heldGlyphs_[last - 1].glyph) ? pen : NAN;
      first = last;
    }
  }

  // Glyphs of one face with the characters they show, at positions in the
  // painter's coordinates on the baseline.
  // `asked` is the font the glyphs were asked of: as the font engine does,
  // a narrowed or widened font is drawn scaled across, a bold or italic
  // font whose face is neither is drawn thicker or slanted.
  void ShowGlyphs(const QRawFont& raw, const quint32* glyphs, const QPointF* positions, const QChar* characters,
                  int count, const QFont& asked) {
    if (count <= 0) return;
    PdfFont& font = document_.FontOf(raw);
    const double pixels = raw.pixelSize();
    if (pixels <= 0) return;
    const int stretch = asked.stretch();
    const int scaleX = stretch > 0 && stretch != 100 ? std::clamp(stretch, 1, 4000) : 100;
    if ((font.emboldened < 0 && asked.weight() >= QFont::DemiBold && font.faceWeight < 600) ||
        (font.obliqued < 0 && asked.italic() && !font.faceItalic))
      Synthesized(font, raw, asked, glyphs, count);
    const bool syntheticBold = asked.weight() >= QFont::DemiBold && font.faceWeight < 600 && font.emboldened > 0;
    const bool syntheticItalic = asked.italic() && !font.faceItalic && font.obliqued > 0;
    const double boldStroke = boldStroke_ > 0 ? boldStroke_ : syntheticBold ? pixels / 24.0 : 0;
    // Across, the glyphs' em is this wide.
    const double size = pixels * scaleX / 100.0;
    // Pure moves go into the positions; other transforms into the text
    // matrix.
    const bool plain = transform_.type() <= QTransform::TxTranslate && !syntheticItalic;
    // The slant of synthetic italics, in glyph space.
    const double shear = syntheticItalic ? 0.2126 : 0;
    const QPointF shift = plain ? QPointF(transform_.dx(), transform_.dy()) : QPointF();
    double left = positions[0].x(), right = left, top = positions[0].y(), bottom = top;
    for (int k = 1; k < count; ++k) {
      left = std::min(left, positions[k].x());
      right = std::max(right, positions[k].x());
      top = std::min(top, positions[k].y());
      bottom = std::max(bottom, positions[k].y());
    }
    // The glyphs' cells: what a clip around the text's line holds.
    const double ascent = std::max(raw.ascent(), pixels * 0.5);
    const double descent = std::max(raw.descent(), 0.0);
    QRectF bounds(left, top - ascent, right - left + size, bottom - top + ascent + descent);
    bounds = plain ? bounds.translated(shift) : transform_.mapRect(bounds);
    PrepareClip(bounds);
    const bool invisible = pen_.style() == Qt::NoPen || pen_.color().alpha() == 0;
    BeginText();
    if (!invisible) FillColor(pen_.color());
    const int render = invisible ? 3 : boldStroke > 0 ? 2 : 0;
    if (render == 2) {
      StrokeColor(pen_.color());
      LineWidth(boldStroke);
    }
    if (render != render_) {
      CloseTJ();
      render_ = render;
      AppendInt(content_, render);
      content_ += " Tr\n";
    }
    if (scaleX != scaleX_) {
      CloseTJ();
      scaleX_ = scaleX;
      AppendInt(content_, scaleX);
      content_ += " Tz\n";
    }
    // Glyphs all below 256 (and the blank) go one byte a glyph.
    bool narrow = font.space < 256;
    for (int k = 0; k < count && narrow; ++k) narrow = glyphs[k] < 256;
    if (&font != font_ || pixels != fontSize_ || narrow != fontNarrow_) {
      CloseTJ();
      font_ = &font;
      fontSize_ = pixels;
      fontNarrow_ = narrow;
      if (narrow && font.narrowObject == 0) font.narrowObject = document_.file.Reserve();
      content_ += narrow ? "/G" : "/F";
      AppendInt(content_, font.index);
      content_ += ' ';
      AppendNumber(content_, pixels);
      content_ += " Tf\n";
      const int key = narrow ? -font.index : font.index;
      if (std::find_if(fontsUsed_.begin(), fontsUsed_.end(), [&](const auto& f) { return f.first == key; }) ==
          fontsUsed_.end())
        fontsUsed_.emplace_back(key, narrow ? font.narrowObject : font.object);
    }
    for (int start = 0; start < count;) {
      // A stretch on one baseline.
      int end = start + 1;
      while (end < count && positions[end].y() == positions[start].y()) ++end;
      const QPointF at = positions[start] + shift;
      // The same line further on goes on in the same string; room for a
      // blank or more beyond the last glyph's own advance is a blank of the
      // text, written as the blank's glyph after it.
      const bool continues =
          tjOpen_ && plain && lineMatrixPlain_ && std::abs(at.y() - baseY_) < 0.01 && at.x() > lastGlyphX_ + tolerance_;
      if (continues) {
        const double design = font.DesignWidth(lastGlyph_) * size / 1000.0;
        if (at.x() - lastGlyphX_ - design >= size * 0.24 && font.space != 0) {
          font.Use(font.space, u' ');
          heldGlyphs_.push_back({font.space, NAN});
        }
      } else {
        // A string on about the same baseline further on goes on from the
        // last one's end.
        const bool follows = plain && inText_ && lineMatrixPlain_ && !held_.empty() &&
                             std::abs(at.y() - baseY_) < size && at.x() > lastGlyphX_;
        CloseTJ();
        std::string matrix;
        if (!plain) {
          const QTransform& t = transform_;
          const QPointF origin = t.map(at);
          AppendNumbers(
              matrix, {t.m11(), t.m12(), shear * t.m11() - t.m21(), shear * t.m12() - t.m22(), origin.x(), origin.y()});
          matrix += " Tm";
        }
        OpenString(font, size, plain, at.y(), std::move(matrix), follows);
        lineMatrixPlain_ = plain;
        baseY_ = at.y();
      }
      for (int k = start; k < end; ++k) {
        const quint32 glyph = glyphs[k];
        font.Use(glyph, characters ? characters[k].unicode() : u'\0');
        lastGlyph_ = glyph;
        lastGlyphX_ = positions[k].x() + shift.x();
        heldGlyphs_.push_back({glyph, lastGlyphX_});
      }
      if (!plain) CloseTJ();
      start = end;
    }
  }

  // Whether the font engine draws the face's glyphs thicker or slanted:
  // a glyph of the font asked for against the same glyph of the face at
  // its own weight and slant.
  static void Synthesized(PdfFont& font, const QRawFont& raw, const QFont& asked, const quint32* glyphs, int count) {
    QFont own(raw.familyName());
    own.setPixelSize(static_cast<int>(std::lround(raw.pixelSize())));
    own.setStretch(asked.stretch());
    const QRawFont plain = QRawFont::fromFont(own);
    int bold = 0, italic = 0;
    if (plain.isValid() && plain.familyName() == raw.familyName() && plain.pixelSize() == raw.pixelSize()) {
      for (int k = 0; k < count; ++k) {
        const QRectF a = raw.pathForGlyph(glyphs[k]).boundingRect();
        const QRectF b = plain.pathForGlyph(glyphs[k]).boundingRect();
        if (a.isEmpty() || b.isEmpty()) continue;
        const double grain = std::max(1.0, raw.pixelSize() / 100.0);
        bold = a.height() > b.height() + grain ? 1 : 0;
        italic = a.right() > b.right() + grain && a.height() <= b.height() + grain ? 1 : 0;
        if (bold) italic = a.width() - b.width() > (a.height() - b.height()) + 2 * grain ? 1 : 0;
        break;
      }
    }
    if (asked.weight() >= QFont::DemiBold) font.emboldened = bold;
    if (asked.italic()) font.obliqued = italic;
  }

  // Copies of glyphs: their outlines, filled with the pen's colour.
  void Outlines(const QRawFont& raw, const quint32* glyphs, const QPointF* positions, int count) {
    if (pen_.style() == Qt::NoPen || pen_.color().alpha() == 0) return;
    QPainterPath path;
    for (int k = 0; k < count; ++k) path.addPath(raw.pathForGlyph(glyphs[k]).translated(positions[k]));
    const QBrush brush = brush_;
    const QPen pen = pen_;
    brush_ = QBrush(pen_.color());
    pen_ = QPen(Qt::NoPen);
    Shape(path, true, false);
    brush_ = brush;
    pen_ = pen;
  }

  // Text the painter lays out itself (text turned or aligned, a character
  // at a time, a character the run's face lacks): laid out again the same
  // way, which gives each character its glyphs, the face that has them and
  // their places.
  void TextItem(const QPointF& p, const QTextItem& item) {
    const QString text = item.text();
    if (text.isEmpty()) return;
    const QFont font = item.font();
    QTextLayout layout(text, font, paintDevice());
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
      layout.endLayout();
      return;
    }
    line.setLineWidth(1e7);
    layout.endLayout();
    const QPointF origin = p - QPointF(0, line.ascent());
    QRawFont face;
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    QString characters;
    auto flush = [&] {
      if (!glyphs.empty())
        ShowGlyphs(face, glyphs.data(), positions.data(), characters.constData(), static_cast<int>(glyphs.size()),
                   font);
      glyphs.clear();
      positions.clear();
      characters.clear();
    };
    for (qsizetype k = 0; k < text.size(); ++k) {
      bool first = true;
      for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(k), 1)) {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> places = run.positions();
        if (!(run.rawFont() == face)) {
          flush();
          face = run.rawFont();
        }
        for (qsizetype g = 0; g < indexes.size() && g < places.size(); ++g) {
          glyphs.push_back(indexes[g]);
          positions.push_back(origin + places[g]);
          characters.append(first ? text[k] : QChar());
          first = false;
        }
      }
    }
    flush();
  }

  PdfDocument& document_;
  std::string content_;
  QRect pageRect_;
  double mediaWidth_ = 0;
  double mediaHeight_ = 0;
  std::vector<std::pair<int, int>> fontsUsed_;  // index (less than 0: one byte a glyph), object
  std::vector<int> imagesUsed_;
  std::map<std::pair<qint64, std::array<int, 4>>, int> images_;

  // The painter's state.
  QTransform transform_;
  QPen pen_;
  QBrush brush_;
  bool clipEnabled_ = false;
  bool clipOn_ = false;
  bool clipIsRegion_ = true;
  QRegion clipRegion_;
  QPainterPath clipPath_;
  std::uint64_t clipId_ = 1;

  // What the content has set.
  bool emittedClipOn_ = false;
  std::uint64_t emittedClipId_ = 0;
  bool emittedIsRegion_ = true;
  QRegion emittedRegion_;
  QPainterPath emittedPath_;
  QRgb fillColor_ = kNone;
  QRgb strokeColor_ = kNone;
  double lineWidth_ = -1;
  std::string dash_;
  bool dashSet_ = false;
  int capJoin_ = -1;
  const PdfFont* font_ = nullptr;
  double fontSize_ = -1;
  bool fontNarrow_ = false;
  int render_ = 0;
  int scaleX_ = 100;
  bool inText_ = false;
  bool tjOpen_ = false;
  bool textStateForgotten_ = true;  // since the last string opened
  bool lineMatrixPlain_ = true;
  double baseY_ = 0;
  quint32 lastGlyph_ = 0;  // the last glyph shown and where it stands
  double lastGlyphX_ = 0;
  std::vector<HeldString> held_;  // the page's text
  std::vector<HeldGlyph> heldGlyphs_;
  // A tenth of a millimetre in device pixels, the layout's own step.
  double unit_ = 600 / 254.0;
  // Device pixels a character may stand off the place drawn: half the
  // layout's own step at the printer's resolution, which no one sees;
  // closer places cost a move of the pen each.
  double tolerance_ = 1.2;

  const QGlyphRun* pendingRun_ = nullptr;
  QPointF pendingOffset_;
  const QString* pendingCharacters_ = nullptr;
  const QFont* pendingFont_ = nullptr;
  double boldStroke_ = 0;
};

class PdfPageDevice : public QPaintDevice {
 public:
  explicit PdfPageDevice(PdfPageEngine& engine) : engine_(engine) {}
  ~PdfPageDevice() override = default;
  void SetPage(QSize size, int dpi) {
    size_ = size;
    dpi_ = dpi;
  }
  QPaintEngine* paintEngine() const override { return &engine_; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return static_cast<int>(size_.width() * 25.4 / dpi_);
      case PdmHeightMM: return static_cast<int>(size_.height() * 25.4 / dpi_);
      case PdmNumColors: return INT_MAX;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return dpi_;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  PdfPageEngine& engine_;
  QSize size_;
  int dpi_ = 600;
};

// The Qt device context over a page: runs of glyphs reach the page with
// their characters, synthetic bold as characters drawn thicker.
class PdfDeviceContext : public QtDeviceContext {
 public:
  PdfDeviceContext(QPainter& painter, const DeviceCaps& caps, PdfPageEngine& engine)
      : QtDeviceContext(painter, caps), engine_(engine) {}

  // One character of an upright font goes to the page as its glyph, without
  // the painter's layout of a text (which costs more than all the rest of
  // printing the character), where the font has it; else as the painter
  // draws it.
  void TextOut(int x, int y, std::string_view gbk) override {
    if (gbk.empty() || gbk.size() > 2 || GetFont().escapement != 0) {
      QtDeviceContext::TextOut(x, y, gbk);
      return;
    }
    const QString text = FromGbk(gbk);
    const QFont font = CurrentQFont();
    if (!metrics_ || !(font == font_)) {
      font_ = font;
      raw_ = QRawFont::fromFont(font);
      metrics_.emplace(font);
    }
    quint32 glyph = 0;
    int glyphs = 1;
    if (text.size() != 1 || text[0].isSpace() || !raw_.isValid() ||
        !raw_.glyphIndexesForChars(text.constData(), 1, &glyph, &glyphs) || glyphs != 1 || glyph == 0) {
      QtDeviceContext::TextOut(x, y, gbk);
      return;
    }
    const QFontMetrics& metrics = *metrics_;
    const Point origin = LPtoDP(Point{x, y});
    const unsigned align = GetTextAlign();
    const bool wide = (align & (TA_CENTER | TA_RIGHT)) != 0 || GetBkMode() == OPAQUE;
    const int advance = wide ? metrics.horizontalAdvance(text) : 0;  // a layout of its own: only when needed
    const QPoint start = AlignedTextOrigin(align, advance, metrics);
    const int dx = start.x();
    const int baseline = start.y();
    const auto color = [](ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };
    if (GetBkMode() == OPAQUE) {
      painter().fillRect(
          QRect(origin.x + dx, origin.y + baseline - metrics.ascent(), advance, metrics.ascent() + metrics.descent()),
          color(GetBkColor()));
    }
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(origin.x + dx, origin.y + baseline)});
    run.setUnderline(font.underline());
    run.setStrikeOut(font.strikeOut());
    painter().save();
    painter().setPen(color(GetTextColor()));
    DrawGlyphRun(QPointF(0, 0), run, text);
    painter().restore();
  }

  bool TextRunWithEffects(int x, int y, std::string_view gbk, std::span<const int> advances,
                          const TextRunEffects& effects) override {
    const bool shadow = effects.shadowColor != kAutoColor && (effects.shadowDx != 0 || effects.shadowDy != 0);
    if (effects.boldOffset <= 0 || effects.outlineWidth > 0 || shadow)
      return QtDeviceContext::TextRunWithEffects(x, y, gbk, advances, effects);
    TextRunEffects thinner = effects;
    thinner.boldOffset = 0;
    engine_.SetBoldStroke(effects.boldOffset);
    const bool drawn = QtDeviceContext::TextRunWithEffects(x, y, gbk, advances, thinner);
    engine_.SetBoldStroke(0);
    return drawn;
  }

 protected:
  void DrawGlyphRun(QPointF offset, const QGlyphRun& run, const QString& characters) override {
    const QFont font = CurrentQFont();
    engine_.SetPendingRun(&run, offset, &characters, &font);
    painter().drawGlyphRun(offset, run);
    engine_.SetPendingRun(nullptr, QPointF(), nullptr, nullptr);
  }

 private:
  PdfPageEngine& engine_;
  // The font of the last character, its glyphs and measures.
  QFont font_;
  QRawFont raw_;
  std::optional<QFontMetrics> metrics_;
};

}  // namespace

// ---------------------------------------------------------------------------

struct PdfJob::Impl {
  PdfDocument document;
  PdfPageEngine engine{document};
  PdfPageDevice device{engine};
  std::unique_ptr<QPainter> painter;
  std::unique_ptr<PdfDeviceContext> context;
  std::unique_ptr<SafeFile> output;  // takes the file's name when it is whole
  QString title;
  bool open = false;
};

PdfJob::PdfJob() : impl_(std::make_unique<Impl>()) {}

PdfJob::~PdfJob() { Abandon(); }

bool PdfJob::Open(const QString& path, const QString& title) {
  if (impl_->open) return false;
  PdfDocument& d = impl_->document;
  impl_->output = std::make_unique<SafeFile>(std::filesystem::path(QFile::encodeName(path).toStdString()));
  if (!impl_->output->IsOpen() || !d.file.Open(impl_->output->Descriptor())) {
    impl_->output.reset();
    return false;
  }
  d.catalog = d.file.Reserve();
  d.pageTree = d.file.Reserve();
  d.info = d.file.Reserve();
  impl_->title = title;
  impl_->open = true;
  return d.file.ok();
}

DeviceContext* PdfJob::StartPage(const PrinterPageCaps& page) {
  if (!impl_->open || impl_->context || !impl_->document.file.ok()) return nullptr;
  const QSize size(std::max(1, page.horzRes), std::max(1, page.vertRes));
  const int dpi = std::max(1, page.logPixelsY);
  impl_->device.SetPage(size, dpi);
  impl_->engine.StartPage(
      size, QPoint(page.physicalOffsetX, page.physicalOffsetY),
      QSize(std::max(page.physicalWidth, size.width()), std::max(page.physicalHeight, size.height())), dpi);
  impl_->painter = std::make_unique<QPainter>();
  if (!impl_->painter->begin(&impl_->device)) {
    impl_->painter.reset();
    return nullptr;
  }
  DeviceCaps caps;
  caps.logPixelsX = std::max(1, page.logPixelsX);
  caps.logPixelsY = dpi;
  caps.horzRes = size.width();
  caps.vertRes = size.height();
  caps.bitsPixel = 32;
  caps.isPrinter = true;
  impl_->context = std::make_unique<PdfDeviceContext>(*impl_->painter, caps, impl_->engine);
  return impl_->context.get();
}

bool PdfJob::EndPage() {
  if (!impl_->context) return false;
  impl_->context.reset();
  impl_->painter->end();
  impl_->painter.reset();
  return impl_->engine.EndPage();
}

bool PdfJob::Close() {
  if (!impl_->open) return false;
  if (impl_->context) EndPage();
  PdfDocument& d = impl_->document;
  for (auto& font : d.fonts) d.WriteFont(*font);
  std::string tree = "<</Type/Pages/Count ";
  AppendInt(tree, static_cast<long long>(d.pages.size()));
  tree += "/Kids[";
  for (std::size_t k = 0; k < d.pages.size(); ++k) {
    if (k > 0) tree += (k % 16 == 0) ? '\n' : ' ';
    AppendInt(tree, d.pages[k]);
    tree += " 0 R";
  }
  tree += "]>>";
  d.file.Object(d.pageTree, tree);
  std::string catalog = "<</Type/Catalog/Pages ";
  AppendInt(catalog, d.pageTree);
  catalog += " 0 R>>";
  d.file.Object(d.catalog, catalog);
  // The title as UTF-16 with its byte order mark.
  std::string info = "<</Producer(EFAD2000)/Title<FEFF";
  char hex[8];
  for (QChar c : impl_->title) {
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c.unicode()));
    info += hex;
  }
  info += ">>>";
  d.file.Object(d.info, info);
  impl_->open = false;
  const bool written = d.file.Finish(d.catalog, d.info);
  // Over the old file of the name, in one step, only when whole.
  const bool placed = written && !impl_->output->Commit();
  impl_->output.reset();
  return placed;
}

void PdfJob::Abandon() {
  if (impl_->context) {
    impl_->context.reset();
    impl_->painter->end();
    impl_->painter.reset();
  }
  if (impl_->open) impl_->document.file.Close();
  impl_->output.reset();  // the old file of the name stays as it was
  impl_->open = false;
}

int PdfJob::Pages() const { return static_cast<int>(impl_->document.pages.size()); }

}  // namespace platform
