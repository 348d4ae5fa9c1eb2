#include "platform/qt/pdf/pdf_font_file.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/byte_order.h"

namespace platform::pdf {

namespace {

// The face and the glyphs of it to embed.
struct FaceGlyphs {
  const QRawFont& raw;
  const std::string& postScriptName;
  bool cff;
  const std::vector<bool>& used;
};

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
bool UsedOutlines(const FaceGlyphs& font, const FontFileTables& file, std::string& glyf, std::string& loca,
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
std::string FontFileOf(const FaceGlyphs& font, const FontFileTables* own, bool usedOnly) {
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
std::string SubsetOf(const FaceGlyphs& font, const std::string& whole) {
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

// Owners of HarfBuzz's objects.
struct FaceFree {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontFree {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct BlobFree {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
using Face = std::unique_ptr<hb_face_t, FaceFree>;
using Font = std::unique_ptr<hb_font_t, FontFree>;
using Blob = std::unique_ptr<hb_blob_t, BlobFree>;

// The face's tables as the font engine gives them, each copied as it is
// asked for and let go with the face.
Face EngineFace(const QRawFont& raw) {
  auto table = [](hb_face_t*, hb_tag_t tag, void* user) -> hb_blob_t* {
    if (tag == HB_TAG_NONE) return hb_blob_get_empty();
    const char name[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                          static_cast<char>(tag), '\0'};
    auto* bytes = new QByteArray(static_cast<const QRawFont*>(user)->fontTable(name));
    if (bytes->isEmpty()) {
      delete bytes;
      return hb_blob_get_empty();
    }
    return hb_blob_create(bytes->constData(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, bytes,
                          [](void* p) { delete static_cast<QByteArray*>(p); });
  };
  return Face(hb_face_create_for_tables(table, new QRawFont(raw), [](void* p) { delete static_cast<QRawFont*>(p); }));
}

bool HasTable(hb_face_t* face, hb_tag_t tag) {
  const Blob blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get()) > 0;
}

}  // namespace

FaceMetrics ReadFaceMetrics(const QRawFont& raw) {
  FaceMetrics m;
  const Face face = EngineFace(raw);
  const Blob head(hb_face_reference_table(face.get(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned headLength = 0;
  const char* headData = hb_blob_get_data(head.get(), &headLength);
  if (headLength < 54) return m;
  m.tables = true;
  m.cff = HasTable(face.get(), HB_TAG('C', 'F', 'F', ' '));
  m.unitsPerEm = std::max<int>(16, static_cast<int>(hb_face_get_upem(face.get())));
  m.glyphCount = static_cast<int>(hb_face_get_glyph_count(face.get()));
  for (int k = 0; k < 4; ++k)
    m.box[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(LoadBe16(headData + 36 + 2 * k));
  const Font font(hb_font_create(face.get()));
  hb_font_set_scale(font.get(), m.unitsPerEm, m.unitsPerEm);
  if (HasTable(face.get(), HB_TAG('h', 'm', 't', 'x'))) {
    m.advances.resize(static_cast<std::size_t>(m.glyphCount));
    for (int g = 0; g < m.glyphCount; ++g)
      m.advances[static_cast<std::size_t>(g)] = static_cast<std::uint16_t>(
          std::clamp<hb_position_t>(hb_font_get_glyph_h_advance(font.get(), static_cast<hb_codepoint_t>(g)), 0, 65535));
  }
  hb_position_t ascent = 0, descent = 0;
  hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent);
  hb_ot_metrics_get_position(font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent);
  m.ascent = ascent;
  m.descent = descent;
  if (HasTable(face.get(), HB_TAG('O', 'S', '/', '2'))) {
    m.weight = static_cast<int>(hb_style_get_value(font.get(), HB_STYLE_TAG_WEIGHT));
    m.italic = hb_style_get_value(font.get(), HB_STYLE_TAG_ITALIC) != 0;
  }
  char name[128];
  unsigned length = sizeof name;
  if (hb_ot_name_get_utf8(face.get(), HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name) > 0) {
    for (unsigned i = 0; i < length; ++i) {
      const char c = name[i];
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
        m.postScriptName.push_back(c);
    }
  }
  hb_codepoint_t blank = 0;
  if (hb_font_get_nominal_glyph(font.get(), ' ', &blank)) m.space = blank;
  return m;
}

bool SetGlyphZeroAdvance(std::string& file, unsigned advance) {
  if (file.size() < 12) return false;
  const unsigned count = LoadBe16(file.data() + 4);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 12 + 16 * std::size_t{i};
    if (entry + 16 > file.size()) return false;
    if (file.compare(entry, 4, "hmtx") != 0) continue;
    const std::uint64_t at = Be32At(file.data() + entry + 8), length = Be32At(file.data() + entry + 12);
    if (length < 2 || at + 2 > file.size()) return false;
    file[at] = static_cast<char>((advance >> 8) & 0xFF);
    file[at + 1] = static_cast<char>(advance & 0xFF);
    return true;
  }
  return false;
}

bool SetGlyphAdvances(std::string& file, const std::vector<std::pair<quint32, unsigned>>& advances) {
  if (file.size() < 12) return false;
  // The directory entries of the tables the metrics take.
  std::size_t hmtx = 0, hhea = 0, maxp = 0;
  const unsigned count = LoadBe16(file.data() + 4);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 12 + 16 * std::size_t{i};
    if (entry + 16 > file.size()) return false;
    const std::string_view tag(file.data() + entry, 4);
    if (tag == "hmtx") hmtx = entry;
    if (tag == "hhea") hhea = entry;
    if (tag == "maxp") maxp = entry;
  }
  if (hmtx == 0 || hhea == 0 || maxp == 0) return false;
  auto table = [&](std::size_t entry, std::uint64_t least, std::uint64_t& at, std::uint64_t& length) {
    at = Be32At(file.data() + entry + 8);
    length = Be32At(file.data() + entry + 12);
    return length >= least && at + length <= file.size();
  };
  std::uint64_t metricsAt = 0, metricsLength = 0, headAt = 0, headLength = 0, countAt = 0, countLength = 0;
  if (!table(hmtx, 4, metricsAt, metricsLength) || !table(hhea, 36, headAt, headLength) ||
      !table(maxp, 6, countAt, countLength))
    return false;
  const unsigned glyphs = LoadBe16(file.data() + countAt + 4);
  const unsigned full = LoadBe16(file.data() + headAt + 34);  // glyphs with an advance of their own
  if (full == 0 || full > glyphs || metricsLength < 4 * std::uint64_t{full} + 2 * std::uint64_t{glyphs - full})
    return false;
  // Every glyph with an advance of its own; the glyphs past the last that
  // had one took its advance.
  std::string metrics;
  metrics.reserve(4 * std::size_t{glyphs});
  const char* own = file.data() + metricsAt;
  const unsigned lastAdvance = LoadBe16(own + 4 * std::size_t{full - 1});
  for (unsigned g = 0; g < glyphs; ++g) {
    if (g < full) {
      metrics.append(own + 4 * std::size_t{g}, 4);
    } else {
      AppendBe16(metrics, static_cast<std::uint16_t>(lastAdvance));
      metrics.append(own + 4 * std::size_t{full} + 2 * std::size_t{g - full}, 2);
    }
  }
  for (const auto& [glyph, advance] : advances) {
    if (glyph >= glyphs) continue;
    metrics[4 * std::size_t{glyph}] = static_cast<char>((advance >> 8) & 0xFF);
    metrics[4 * std::size_t{glyph} + 1] = static_cast<char>(advance & 0xFF);
  }
  unsigned widest = 0;
  for (unsigned g = 0; g < glyphs; ++g)
    widest = std::max<unsigned>(widest, LoadBe16(metrics.data() + 4 * std::size_t{g}));
  // The new table goes after the others; the old one's bytes are left
  // unused.
  auto store16 = [&](std::uint64_t at, unsigned v) {
    file[at] = static_cast<char>((v >> 8) & 0xFF);
    file[at + 1] = static_cast<char>(v & 0xFF);
  };
  auto store32 = [&](std::uint64_t at, std::uint32_t v) {
    store16(at, v >> 16);
    store16(at + 2, v & 0xFFFF);
  };
  while (file.size() % 4 != 0) file.push_back('\0');
  const std::uint64_t at = file.size();
  if (at > 0xFFFFFFFFu - metrics.size()) return false;
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < metrics.size(); k += 4) sum += Be32At(metrics.data() + k);
  file += metrics;
  store32(hmtx + 4, sum);
  store32(hmtx + 8, static_cast<std::uint32_t>(at));
  store32(hmtx + 12, static_cast<std::uint32_t>(metrics.size()));
  store16(headAt + 10, widest);
  store16(headAt + 34, glyphs);
  return true;
}

std::string SubsetFont(const QRawFont& raw, const std::string& postScriptName, bool cff,
                       const std::vector<bool>& used) {
  const FaceGlyphs font{raw, postScriptName, cff, used};
  const OwnFontFile own(font.raw, font.postScriptName, font.cff);
  std::string out = SubsetOf(font, FontFileOf(font, own.File(), true));
  if (!out.empty()) return out;
  std::string whole = FontFileOf(font, own.File(), false);
  if (whole.empty()) whole = FontFileOf(font, nullptr, false);
  out = SubsetOf(font, whole);
  return out.empty() ? whole : out;
}

}  // namespace platform::pdf
