#include "platform/qt/pdf/pdf_font_file.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <fontconfig/fontconfig.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/byte_order.h"

namespace platform::pdf {

namespace {

// The tables of a face that draw glyphs and measure them, in the order of
// their tags.
constexpr std::array<const char*, 15> kSubsetTags = {"CFF ", "OS/2", "VORG", "cvt ", "fpgm", "glyf", "head", "hhea",
                                                     "hmtx", "loca", "maxp", "post", "prep", "vhea", "vmtx"};

bool SubsetTag(std::string_view tag) {
  return std::find(kSubsetTags.begin(), kSubsetTags.end(), tag) != kSubsetTags.end();
}

std::uint32_t Be32At(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return (std::uint32_t{LoadBe16(b)} << 16) | LoadBe16(b + 2);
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

// A face's tables in its own font file, read from the file as they are
// asked for. Nothing of the file stays mapped: pages a reader touched in a
// mapping stay in the process while it lasts (for a Chinese face, with
// their neighbours, most of its outlines), while what is read goes into
// memory the job lets go of as soon as it is done with it.
class FontFileTables {
 public:
  FontFileTables() = default;
  ~FontFileTables() {
    if (fd_ >= 0) close(fd_);
  }
  FontFileTables(const FontFileTables&) = delete;
  FontFileTables& operator=(const FontFileTables&) = delete;

  // Reads the table directory of the face; false when the file cannot be
  // read or holds no such face.
  bool Open(const FaceFile& face) {
    fd_ = open(face.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 12) return false;
    size_ = static_cast<std::uint64_t>(st.st_size);
    index_ = face.index;
    std::uint8_t head[12];
    if (!Read(0, head, sizeof head)) return false;
    std::uint64_t directory = 0;
    if (std::memcmp(head, "ttcf", 4) == 0) {
      std::uint8_t offset[4];
      if (face.index >= Be32At(head + 8) || !Read(12 + 4 * std::uint64_t{face.index}, offset, 4)) return false;
      directory = Be32At(offset);
      if (!Read(directory, head, sizeof head)) return false;
    } else if (face.index != 0) {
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
  bool Has(std::string_view tag) const { return Extent(tag).second > 0; }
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
  // The face as HarfBuzz reads it, each table read as it is asked for and
  // let go with the face.
  Face HbFace() const {
    auto table = [](hb_face_t*, hb_tag_t tag, void* user) -> hb_blob_t* {
      const char name[4] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                            static_cast<char>(tag)};
      auto* bytes = new std::string(static_cast<const FontFileTables*>(user)->Table(std::string_view(name, 4)));
      if (bytes->empty()) {
        delete bytes;
        return hb_blob_get_empty();
      }
      return hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY, bytes,
                            [](void* p) { delete static_cast<std::string*>(p); });
    };
    return Face(hb_face_create_for_tables(table, const_cast<FontFileTables*>(this), nullptr));
  }
  // The whole file mapped for reading while `use` reads the face from it:
  // of the compact outlines, which the subsetter reads in place, only the
  // pages of the glyphs used come into memory, and they leave with the
  // mapping. False when the file cannot be mapped.
  template <class Use>
  bool Mapped(Use use) const {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(size_, UINT_MAX));
    void* data = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (data == MAP_FAILED) return false;
    hb_blob_t* blob = hb_blob_create(static_cast<const char*>(data), static_cast<unsigned>(length),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    {
      const Face face(hb_face_create(blob, index_));
      use(face.get());
    }
    hb_blob_destroy(blob);
    munmap(data, length);
    return true;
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
  unsigned index_ = 0;
  std::vector<Entry> tables_;
};

// The face's own font file: fontconfig names the files that hold a face of
// the PostScript name; one is taken when every table of it that the PDF
// file embeds but the outlines themselves is the font engine's, byte for
// byte ("head" holds the whole file's checksum and dates, "loca" where each
// outline lies), and it has outlines. None when no file agrees; the tables
// are then copied out of the font engine.
FaceFile OwnFontFile(const QRawFont& raw, const std::string& postScriptName) {
  FaceFile own;
  if (postScriptName.empty()) return own;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return own;
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  for (int i = 0; fonts && i < fonts->nfont && own.path.empty(); ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    if (FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    if (index < 0 || index > 0xFFFF) continue;  // an instance of a variable face
    const FaceFile candidate{reinterpret_cast<const char*>(file), static_cast<unsigned>(index)};
    FontFileTables tables;
    if (!tables.Open(candidate) || !(tables.Has("glyf") || tables.Has("CFF "))) continue;
    bool agrees = true;
    for (const char* tag : kSubsetTags) {
      if (std::string_view(tag) == "glyf" || std::string_view(tag) == "CFF ") continue;
      const QByteArray engine = raw.fontTable(tag);
      agrees = tables.Table(tag) == std::string_view(engine.constData(), static_cast<std::size_t>(engine.size()));
      if (!agrees) break;
    }
    if (agrees) own = candidate;
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return own;
}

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

// The bytes of a table of a face: the whole table, which for the font
// engine's tables is a copy.
std::string_view TableOf(hb_face_t* face, hb_tag_t tag, Blob& holder) {
  holder.reset(hb_face_reference_table(face, tag));
  unsigned length = 0;
  const char* data = hb_blob_get_data(holder.get(), &length);
  return {data ? data : "", data ? length : 0};
}

// The face's PostScript name, kept to the characters a PDF name may hold.
std::string PostScriptNameOf(hb_face_t* face) {
  std::string kept;
  char name[128];
  unsigned length = sizeof name;
  if (hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name) > 0) {
    for (unsigned i = 0; i < length; ++i) {
      const char c = name[i];
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
        kept.push_back(c);
    }
  }
  return kept;
}

// The outlines ("glyf") of the glyphs the font uses, with glyph 0 and the
// glyphs their composite glyphs are made of, each at its number and every
// other glyph empty; with them "loca" (long offsets) and a "head" that says
// so. The subsetter keeps only those glyphs and reads no other outline, so
// its subset is the subset of the whole table; the file is read for those
// outlines only. False when the face's outlines are not of that form.
bool UsedOutlines(const std::vector<bool>& used, const FontFileTables& file, std::string& glyf, std::string& loca,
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
  for (std::size_t g = 0; g < used.size(); ++g)
    if (used[g]) want(static_cast<unsigned>(g));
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

// The tables of a face that draw and measure glyphs as one font file (the
// whole face's, should the subsetter fail; or the subsetter's input):
// `appendTable` appends each table's bytes to the file (none when the face
// has no such table). Empty when too large.
template <class AppendTable>
std::string FlatFontFile(bool cff, AppendTable appendTable) {
  // Room for every table in the directory; the tables follow it, each as
  // it is read, and the directory is filled in at the end.
  constexpr std::size_t kDirectory = 12 + 16 * kSubsetTags.size();
  std::string file(kDirectory, '\0');
  std::vector<std::pair<const char*, std::pair<std::uint64_t, std::uint64_t>>> placed;
  for (const char* tag : kSubsetTags) {
    const std::size_t at = file.size();
    appendTable(tag, file);
    const std::size_t length = file.size() - at;
    if (length == 0) continue;
    if (file.size() > UINT_MAX - 3) return {};
    placed.push_back({tag, {at, length}});
    file.append((4 - length % 4) % 4, '\0');
  }
  std::string head;
  AppendBe32(head, cff ? 0x4F54544Fu : 0x00010000u);
  const auto count = static_cast<unsigned>(placed.size());
  unsigned power = 1, log = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log;
  }
  AppendBe16(head, count);
  AppendBe16(head, power * 16);
  AppendBe16(head, log);
  AppendBe16(head, count * 16 - power * 16);
  for (const auto& [tag, extent] : placed) {
    head += tag;
    AppendBe32(head, 0);  // checksum: not read
    AppendBe32(head, static_cast<std::uint32_t>(extent.first));
    AppendBe32(head, static_cast<std::uint32_t>(extent.second));
  }
  file.replace(0, head.size(), head);
  return file;
}

// The subset of a face with the glyphs `used` marks (and glyph 0), each
// keeping its number, and of its tables those that draw and measure
// glyphs; empty when the subsetter fails.
std::string SubsetOf(hb_face_t* face, const std::vector<bool>& used) {
  std::string out;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return out;
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  hb_set_add(glyphs, 0);
  for (std::size_t g = 0; g < used.size(); ++g)
    if (used[g]) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                       HB_SUBSET_FLAGS_NAME_LEGACY | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  // The face's other tables stay behind.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  std::array<hb_tag_t, 64> tags{};
  for (unsigned offset = 0;;) {
    unsigned count = static_cast<unsigned>(tags.size());
    hb_face_get_table_tags(face, offset, &count, tags.data());
    if (count == 0) break;
    for (unsigned k = 0; k < count; ++k) {
      const char name[4] = {static_cast<char>(tags[k] >> 24), static_cast<char>(tags[k] >> 16),
                            static_cast<char>(tags[k] >> 8), static_cast<char>(tags[k])};
      if (!SubsetTag(std::string_view(name, 4))) hb_set_add(drop, tags[k]);
    }
    offset += count;
  }
  if (hb_face_t* subset = hb_subset_or_fail(face, input)) {
    const Blob result(hb_face_reference_blob(subset));
    unsigned length = 0;
    const char* data = hb_blob_get_data(result.get(), &length);
    if (data && length > 0) out.assign(data, length);
    hb_face_destroy(subset);
  }
  hb_subset_input_destroy(input);
  return out;
}

// The same of a font file in memory.
std::string SubsetOf(const std::string& file, const std::vector<bool>& used) {
  hb_blob_t* blob =
      hb_blob_create(file.data(), static_cast<unsigned>(file.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  const Face face(hb_face_create(blob, 0));
  hb_blob_destroy(blob);
  return SubsetOf(face.get(), used);
}

// The compact outlines' table of a face, read and written again with
// copies of glyphs after its last one. Its parts lie one after another:
// the header, the names, the top dictionary, the strings and the shared
// subroutines, then the rest wherever the top dictionary's offsets (from
// the table's start) say. The copies take a new list of outlines, of glyph
// names or character numbers, and of which private part each glyph draws
// with, put after the old table, whose own lists stay behind unused; the
// top dictionary, written again, points at them.
class CompactOutlines {
 public:
  explicit CompactOutlines(std::string_view table) : b_(table) {}

  // The table with `copies` (by the glyph copied) added, their numbers in
  // `numbers`: glyphs that `used` does not mark and the subset left empty
  // first. None when it is unsound, of a kind not read here, does not hold
  // `glyphCount` glyphs, or a copy's character number is another glyph's.
  std::optional<std::string> WithCopies(std::size_t glyphCount, const std::vector<quint32>& copies,
                                        const std::vector<bool>& used, std::vector<quint32>& numbers) {
    if (b_.size() < 4 || static_cast<unsigned char>(b_[0]) != 1) return std::nullopt;
    Index names, top, charStrings;
    if (!ReadIndex(static_cast<unsigned char>(b_[2]), names) || !ReadIndex(names.end, top) || top.items.size() != 1)
      return std::nullopt;
    if (!ReadDict(top.items[0].first, top.items[0].second, topDict_)) return std::nullopt;
    const long charStringsAt = Operand(kCharStrings);
    if (charStringsAt <= 0 || !ReadIndex(static_cast<std::size_t>(charStringsAt), charStrings)) return std::nullopt;
    const std::size_t glyphs = charStrings.items.size();
    if (glyphs != glyphCount) return std::nullopt;
    const bool cid = Find(kRos) != nullptr;
    // Each glyph's name (a string's number) or, in a face of character
    // numbers, its character number; and its private part's number.
    std::vector<unsigned> ids(glyphs, 0);
    std::vector<unsigned> parts(glyphs, 0);
    const long charsetAt = Operand(kCharset);
    if (charsetAt <= 2 && !(charsetAt == 0 && !cid)) return std::nullopt;  // the predefined sets but the first
    if (charsetAt == 0) {
      for (std::size_t g = 0; g < glyphs; ++g) ids[g] = static_cast<unsigned>(g);
    } else if (!ReadCharset(static_cast<std::size_t>(charsetAt), ids)) {
      return std::nullopt;
    }
    std::vector<Dict> fonts;
    Index fontArray;
    if (cid) {
      const long selectAt = Operand(kFdSelect), arrayAt = Operand(kFdArray);
      if (selectAt <= 0 || arrayAt <= 0 || !ReadFdSelect(static_cast<std::size_t>(selectAt), parts) ||
          !ReadIndex(static_cast<std::size_t>(arrayAt), fontArray))
        return std::nullopt;
      for (const auto& [from, to] : fontArray.items) {
        fonts.emplace_back();
        if (!ReadDict(from, to, fonts.back())) return std::nullopt;
      }
    }
    // The copies: each glyph's outline again, in a glyph the subset left
    // empty where there is one (its number in a face of character numbers
    // its own), else after the last glyph, where in a face of character
    // numbers each copy's number is its glyph's, which no glyph may have.
    std::vector<std::string_view> outlines;
    outlines.reserve(glyphs + copies.size());
    for (const auto& [from, to] : charStrings.items) outlines.push_back(b_.substr(from, to - from));
    std::vector<bool> taken;
    if (cid)
      for (unsigned id : ids) {
        if (id >= taken.size()) taken.resize(id + 1, false);
        taken[id] = true;
      }
    auto empty = [&](std::size_t g) {
      const std::string_view outline = outlines[g];
      return (g >= used.size() || !used[g]) && outline.size() <= 3 && !outline.empty() && outline.back() == 14 &&
             (!cid || ids[g] == g);
    };
    std::size_t nextEmpty = 1;
    numbers.clear();
    for (const quint32 source : copies) {
      if (source >= glyphs) return std::nullopt;
      while (nextEmpty < glyphs && !empty(nextEmpty)) ++nextEmpty;
      if (nextEmpty < glyphs) {
        outlines[nextEmpty] = outlines[source];
        parts[nextEmpty] = parts[source];
        numbers.push_back(static_cast<quint32>(nextEmpty++));
        continue;
      }
      const auto g = static_cast<unsigned>(outlines.size());
      if (g >= 65535 || (cid && g < taken.size() && taken[g])) return std::nullopt;
      outlines.push_back(outlines[source]);
      ids.push_back(cid ? g : ids[source]);
      parts.push_back(parts[source]);
      numbers.push_back(g);
    }
    std::string charset, select, newOutlines;
    WriteIndex(newOutlines, outlines);
    // Format 2: ranges of consecutive names or numbers.
    charset.push_back('\2');
    for (std::size_t g = 1; g < ids.size();) {
      std::size_t end = g + 1;
      while (end < ids.size() && ids[end] == ids[end - 1] + 1 && end - g < 0x10000) ++end;
      AppendBe16(charset, static_cast<std::uint16_t>(ids[g]));
      AppendBe16(charset, static_cast<std::uint16_t>(end - g - 1));
      g = end;
    }
    if (cid) {
      // Format 3: ranges of glyphs of one private part.
      std::string ranges;
      unsigned count = 0;
      for (std::size_t g = 0; g < parts.size(); ++g) {
        if (g > 0 && parts[g] == parts[g - 1]) continue;
        AppendBe16(ranges, static_cast<std::uint16_t>(g));
        ranges.push_back(static_cast<char>(parts[g]));
        ++count;
      }
      select.push_back('\3');
      AppendBe16(select, static_cast<std::uint16_t>(count));
      select += ranges;
      AppendBe16(select, static_cast<std::uint16_t>(parts.size()));
    }
    // The top dictionary's size does not depend on its offsets (each is
    // written in five bytes): how far the rest moves is known before them.
    const std::size_t topFrom = names.end, topTo = top.end;
    std::string fontArrayBytes;
    auto place = [&](long shift) {
      const auto end = static_cast<std::size_t>(static_cast<long>(b_.size()) + shift);
      std::map<int, std::vector<long>> placed;
      placed[kCharStrings] = {static_cast<long>(end)};
      placed[kCharset] = {static_cast<long>(end + newOutlines.size())};
      if (cid) {
        placed[kFdSelect] = {static_cast<long>(end + newOutlines.size() + charset.size())};
        placed[kFdArray] = {static_cast<long>(end + newOutlines.size() + charset.size() + select.size())};
        placed[kCidCount] = {std::max(Operand(kCidCount, 8720), static_cast<long>(ids.size()))};
        std::vector<std::string> fontDicts;
        for (const Dict& font : fonts) {
          std::map<int, std::vector<long>> moved;
          if (const Entry* priv = FindIn(font, kPrivate); priv && priv->numbers.size() == 2)
            moved[kPrivate] = {priv->numbers[0], priv->numbers[1] + shift};
          fontDicts.push_back(WriteDict(font, moved));
        }
        fontArrayBytes.clear();
        WriteIndex(fontArrayBytes, std::vector<std::string_view>(fontDicts.begin(), fontDicts.end()));
      }
      if (const Entry* priv = Find(kPrivate); priv && priv->numbers.size() == 2)
        placed[kPrivate] = {priv->numbers[0], priv->numbers[1] + shift};
      if (const long encoding = Operand(kEncoding); encoding > 1) placed[kEncoding] = {encoding + shift};
      return IndexOf(WriteDict(topDict_, placed));
    };
    const long shift = static_cast<long>(place(0).size()) - static_cast<long>(topTo - topFrom);
    const auto end = static_cast<std::size_t>(static_cast<long>(b_.size()) + shift);
    std::string out(b_.substr(0, topFrom));
    out += place(shift);
    out += b_.substr(topTo);
    if (out.size() != end) return std::nullopt;
    out += newOutlines;
    out += charset;
    out += select;
    out += fontArrayBytes;
    return out;
  }

 private:
  static constexpr int kCharset = 15, kEncoding = 16, kCharStrings = 17, kPrivate = 18;
  static constexpr int kRos = 1230, kCidCount = 1234, kFdArray = 1236, kFdSelect = 1237;
  struct Index {
    std::size_t end = 0;
    std::vector<std::pair<std::size_t, std::size_t>> items;  // each item's bytes, from and to
  };
  struct Entry {
    int op = 0;                 // 1200 + the second byte of an operator of two
    std::vector<long> numbers;  // its operands, where all are whole numbers
    std::string_view bytes;     // operands and operator as read
  };
  using Dict = std::vector<Entry>;

  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(b_[at]); }
  bool ReadIndex(std::size_t at, Index& index) const {
    index.items.clear();
    if (at + 2 > b_.size()) return false;
    const unsigned count = LoadBe16(b_.data() + at);
    if (count == 0) {
      index.end = at + 2;
      return true;
    }
    if (at + 3 > b_.size()) return false;
    const unsigned size = Byte(at + 2);
    const std::size_t offsets = at + 3, data = offsets + (std::size_t{count} + 1) * size - 1;
    if (size < 1 || size > 4 || data >= b_.size()) return false;
    auto offset = [&](unsigned i) {
      std::size_t v = 0;
      for (unsigned k = 0; k < size; ++k) v = v << 8 | Byte(offsets + std::size_t{i} * size + k);
      return v;
    };
    std::size_t last = offset(0);
    if (last != 1) return false;
    index.items.reserve(count);
    for (unsigned i = 1; i <= count; ++i) {
      const std::size_t next = offset(i);
      if (next < last || data + next > b_.size()) return false;
      index.items.emplace_back(data + last, data + next);
      last = next;
    }
    index.end = data + last;
    return true;
  }
  static void WriteIndex(std::string& out, const std::vector<std::string_view>& items) {
    AppendBe16(out, static_cast<std::uint16_t>(items.size()));
    if (items.empty()) return;
    std::size_t total = 1;
    for (std::string_view item : items) total += item.size();
    const unsigned size = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    out.push_back(static_cast<char>(size));
    auto put = [&](std::size_t v) {
      for (unsigned k = size; k-- > 0;) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
    };
    std::size_t at = 1;
    put(at);
    for (std::string_view item : items) put(at += item.size());
    for (std::string_view item : items) out += item;
  }
  static std::string IndexOf(const std::string& item) {
    std::string out;
    WriteIndex(out, {item});
    return out;
  }
  bool ReadDict(std::size_t at, std::size_t to, Dict& dict) const {
    std::size_t start = at;
    std::vector<long> numbers;
    bool whole = true;
    while (at < to) {
      const unsigned b0 = Byte(at);
      if (b0 <= 21) {
        int op = static_cast<int>(b0);
        if (b0 == 12) {
          if (at + 1 >= to) return false;
          op = 1200 + static_cast<int>(Byte(++at));
        }
        ++at;
        dict.push_back({op, whole ? numbers : std::vector<long>{}, b_.substr(start, at - start)});
        numbers.clear();
        whole = true;
        start = at;
      } else if (b0 == 28 && at + 3 <= to) {
        numbers.push_back(static_cast<std::int16_t>(LoadBe16(b_.data() + at + 1)));
        at += 3;
      } else if (b0 == 29 && at + 5 <= to) {
        numbers.push_back(static_cast<std::int32_t>(Be32At(b_.data() + at + 1)));
        at += 5;
      } else if (b0 == 30) {
        whole = false;
        for (++at; at < to && (Byte(at) & 0x0F) != 0x0F && (Byte(at) & 0xF0) != 0xF0;) ++at;
        if (at++ >= to) return false;
      } else if (b0 >= 32 && b0 <= 246) {
        numbers.push_back(static_cast<long>(b0) - 139);
        ++at;
      } else if (b0 >= 247 && b0 <= 254 && at + 2 <= to) {
        const long v = (static_cast<long>(b0 < 251 ? b0 - 247 : b0 - 251) << 8) + Byte(at + 1) + 108;
        numbers.push_back(b0 < 251 ? v : -v);
        at += 2;
      } else {
        return false;
      }
    }
    return at == to && start == to;
  }
  // The dictionary with the entries of `placed` written with those
  // operands, each in five bytes, where they were or at its end.
  static std::string WriteDict(const Dict& dict, std::map<int, std::vector<long>> placed) {
    std::string out;
    auto write = [&](int op, const std::vector<long>& numbers) {
      for (long v : numbers) {
        out.push_back(29);
        AppendBe32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
      }
      if (op >= 1200) out.push_back(12);
      out.push_back(static_cast<char>(op >= 1200 ? op - 1200 : op));
    };
    // The face's kind (its first entry) stays first.
    for (const Entry& e : dict) {
      const auto it = placed.find(e.op);
      if (it == placed.end()) {
        out += e.bytes;
        continue;
      }
      write(e.op, it->second);
      placed.erase(it);
    }
    for (const auto& [op, numbers] : placed) write(op, numbers);
    return out;
  }
  static const Entry* FindIn(const Dict& dict, int op) {
    for (const Entry& e : dict)
      if (e.op == op) return &e;
    return nullptr;
  }
  const Entry* Find(int op) const { return FindIn(topDict_, op); }
  long Operand(int op, long otherwise = 0) const {
    const Entry* e = Find(op);
    return e && e->numbers.size() == 1 ? e->numbers[0] : otherwise;
  }
  bool ReadCharset(std::size_t at, std::vector<unsigned>& ids) const {
    if (at >= b_.size()) return false;
    const unsigned format = Byte(at++);
    for (std::size_t g = 1; g < ids.size();) {
      if (format == 0) {
        if (at + 2 > b_.size()) return false;
        ids[g++] = LoadBe16(b_.data() + at);
        at += 2;
        continue;
      }
      const std::size_t size = format == 1 ? 3 : 4;
      if ((format != 1 && format != 2) || at + size > b_.size()) return false;
      const unsigned first = LoadBe16(b_.data() + at);
      const unsigned left = format == 1 ? Byte(at + 2) : LoadBe16(b_.data() + at + 2);
      at += size;
      for (unsigned k = 0; k <= left && g < ids.size(); ++k) ids[g++] = first + k;
    }
    return true;
  }
  bool ReadFdSelect(std::size_t at, std::vector<unsigned>& parts) const {
    if (at >= b_.size()) return false;
    const unsigned format = Byte(at);
    if (format == 0) {
      if (at + 1 + parts.size() > b_.size()) return false;
      for (std::size_t g = 0; g < parts.size(); ++g) parts[g] = Byte(at + 1 + g);
      return true;
    }
    if (format != 3 || at + 3 > b_.size()) return false;
    const unsigned ranges = LoadBe16(b_.data() + at + 1);
    if (at + 5 + 3 * std::size_t{ranges} > b_.size()) return false;
    for (unsigned r = 0; r < ranges; ++r) {
      const std::size_t e = at + 3 + 3 * std::size_t{r};
      const unsigned first = LoadBe16(b_.data() + e), part = Byte(e + 2), next = LoadBe16(b_.data() + e + 3);
      for (unsigned g = first; g < next && g < parts.size(); ++g) parts[g] = part;
    }
    return true;
  }

  std::string_view b_;
  Dict topDict_;
};

}  // namespace

FaceMetrics ReadFaceMetrics(const QRawFont& raw) {
  FaceMetrics m;
  const QByteArray head = raw.fontTable("head");
  if (head.size() < 54) return m;
  m.tables = true;
  FontFileTables own;  // outlives the face read from it
  Face face = EngineFace(raw);
  m.postScriptName = PostScriptNameOf(face.get());
  // The tables from the face's own file where one agrees: the outlines'
  // kind and which tables there are from its table directory.
  m.file = OwnFontFile(raw, m.postScriptName);
  const bool fromFile = !m.file.path.empty() && own.Open(m.file);
  Blob holder;
  if (fromFile) {
    face = own.HbFace();
    m.cff = own.Has("CFF ");
  } else {
    m.file = {};
    // Compact outlines: "maxp" of version 0.5, which has no room for the
    // counts TrueType outlines need.
    const std::string_view maxp = TableOf(face.get(), HB_TAG('m', 'a', 'x', 'p'), holder);
    m.cff = maxp.size() >= 4 && Be32At(maxp.data()) == 0x00005000u;
  }
  auto has = [&](const char* tag) {
    if (fromFile) return own.Has(tag);
    return !TableOf(face.get(), HB_TAG(tag[0], tag[1], tag[2], tag[3]), holder).empty();
  };
  m.unitsPerEm = std::max<int>(16, static_cast<int>(hb_face_get_upem(face.get())));
  m.glyphCount = static_cast<int>(hb_face_get_glyph_count(face.get()));
  for (int k = 0; k < 4; ++k)
    m.box[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(LoadBe16(head.constData() + 36 + 2 * k));
  const Font font(hb_font_create(face.get()));
  hb_font_set_scale(font.get(), m.unitsPerEm, m.unitsPerEm);
  if (has("hmtx")) {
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
  if (has("OS/2")) {
    m.weight = static_cast<int>(hb_style_get_value(font.get(), HB_STYLE_TAG_WEIGHT));
    m.italic = hb_style_get_value(font.get(), HB_STYLE_TAG_ITALIC) != 0;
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
  auto store16 = [&](std::uint64_t at, unsigned v) {
    file[at] = static_cast<char>((v >> 8) & 0xFF);
    file[at + 1] = static_cast<char>(v & 0xFF);
  };
  auto store32 = [&](std::uint64_t at, std::uint32_t v) {
    store16(at, v >> 16);
    store16(at + 2, v & 0xFFFF);
  };
  // Glyphs that have an advance of their own take theirs in place.
  if (std::all_of(advances.begin(), advances.end(),
                  [&](const auto& a) { return a.first < full || a.first >= glyphs; })) {
    unsigned widest = 0;
    for (const auto& [glyph, advance] : advances)
      if (glyph < full) store16(metricsAt + 4 * std::uint64_t{glyph}, advance);
    for (unsigned g = 0; g < full; ++g)
      widest = std::max<unsigned>(widest, LoadBe16(file.data() + metricsAt + 4 * std::size_t{g}));
    store16(headAt + 10, widest);
    return true;
  }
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

std::string SubsetFont(const QRawFont& raw, const FaceFile& file, bool cff, const std::vector<bool>& used) {
  FontFileTables own;
  if (!file.path.empty() && own.Open(file)) {
    auto fromFile = [&](const char* tag, std::string& out) {
      const auto [at, length] = own.Extent(tag);
      own.Append(at, length, out);
    };
    std::string out;
    if (cff) {
      // The compact outlines read in place.
      own.Mapped([&](hb_face_t* face) { out = SubsetOf(face, used); });
    } else {
      // The outlines of the glyphs used, each at its place.
      std::string glyf, loca, head;
      if (UsedOutlines(used, own, glyf, loca, head)) {
        out = SubsetOf(FlatFontFile(cff,
                                    [&](const char* tag, std::string& file) {
                                      const std::string_view t(tag);
                                      if (t == "glyf" || t == "loca" || t == "head")
                                        file += t == "glyf" ? glyf : t == "loca" ? loca : head;
                                      else fromFile(tag, file);
                                    }),
                       used);
      }
    }
    if (!out.empty()) return out;
    std::string whole = FlatFontFile(cff, fromFile);
    out = SubsetOf(whole, used);
    if (!whole.empty()) return out.empty() ? whole : out;
  }
  // Copies of the font engine's tables, one at a time.
  std::string whole = FlatFontFile(cff, [&](const char* tag, std::string& file) {
    const QByteArray table = raw.fontTable(tag);
    file.append(table.constData(), static_cast<std::size_t>(table.size()));
  });
  std::string out = SubsetOf(whole, used);
  return out.empty() ? whole : out;
}

std::optional<std::vector<quint32>> AddGlyphCopies(std::string& file,
                                                   const std::vector<std::pair<quint32, unsigned>>& copies,
                                                   const std::vector<bool>& used) {
  if (file.size() < 12) return std::nullopt;
  std::map<std::string, std::string, std::less<>> tables;
  const unsigned count = LoadBe16(file.data() + 4);
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 12 + 16 * std::size_t{i};
    if (entry + 16 > file.size()) return std::nullopt;
    const std::uint64_t at = Be32At(file.data() + entry + 8), length = Be32At(file.data() + entry + 12);
    if (at + length > file.size()) return std::nullopt;
    tables[std::string(file.data() + entry, 4)] = file.substr(at, length);
  }
  auto table = [&](std::string_view tag, std::size_t least) -> std::string* {
    const auto it = tables.find(tag);
    return it != tables.end() && it->second.size() >= least ? &it->second : nullptr;
  };
  std::string* head = table("head", 54);
  std::string* hhea = table("hhea", 36);
  std::string* maxp = table("maxp", 6);
  const std::string* hmtx = table("hmtx", 0);
  const std::string* loca = table("loca", 0);
  const std::string* glyf = table("glyf", 0);
  const std::string* compact = table("CFF ", 4);
  if (!head || !hhea || !maxp || !hmtx || (compact ? glyf != nullptr : !loca || !glyf)) return std::nullopt;
  const unsigned glyphs = LoadBe16(maxp->data() + 4);
  if (glyphs == 0 || (!compact && glyphs + copies.size() > 65535)) return std::nullopt;
  const unsigned full = LoadBe16(hhea->data() + 34);
  if (full == 0 || full > glyphs || hmtx->size() < 4 * std::uint64_t{full} + 2 * std::uint64_t{glyphs - full})
    return std::nullopt;
  // Each glyph's advance and left side bearing, the copies' after them.
  std::vector<std::pair<unsigned, unsigned>> metrics;
  metrics.reserve(glyphs + copies.size());
  for (unsigned g = 0; g < glyphs; ++g) {
    const std::size_t at = g < full ? 4 * std::size_t{g} : 4 * std::size_t{full} + 2 * std::size_t{g - full};
    metrics.emplace_back(LoadBe16(hmtx->data() + 4 * std::size_t{std::min(g, full - 1)}),
                         LoadBe16(hmtx->data() + at + (g < full ? 2 : 0)));
  }
  for (const auto& copy : copies)
    if (copy.first >= glyphs) return std::nullopt;
  std::vector<quint32> numbers;
  auto store16 = [](std::string& t, std::size_t at, unsigned v) {
    t[at] = static_cast<char>((v >> 8) & 0xFF);
    t[at + 1] = static_cast<char>(v & 0xFF);
  };
  if (compact) {
    // Compact outlines: each copy the glyph's outline again.
    std::vector<quint32> sources;
    sources.reserve(copies.size());
    for (const auto& copy : copies) sources.push_back(copy.first);
    std::optional<std::string> outlines = CompactOutlines(*compact).WithCopies(glyphs, sources, used, numbers);
    if (!outlines) return std::nullopt;
    tables["CFF "] = std::move(*outlines);
  } else {
    for (std::size_t k = 0; k < copies.size(); ++k) numbers.push_back(glyphs + static_cast<quint32>(k));
    const bool shortOffsets = LoadBe16(head->data() + 50) == 0;
    const std::size_t width = shortOffsets ? 2 : 4;
    if (loca->size() < width * (std::size_t{glyphs} + 1)) return std::nullopt;
    auto offsetOf = [&](unsigned g) -> std::uint64_t {
      const char* p = loca->data() + width * g;
      return shortOffsets ? 2 * std::uint64_t{LoadBe16(p)} : Be32At(p);
    };
    // A copy is a composite glyph of the one glyph, unmoved, that takes its
    // own advance (no component lends it its metrics); a glyph of no outline
    // (a blank) is copied as none.
    std::string outlines = *glyf;
    outlines.append((4 - outlines.size() % 4) % 4, '\0');
    std::string offsets;
    offsets.reserve(4 * (std::size_t{glyphs} + copies.size() + 1));
    for (unsigned g = 0; g < glyphs; ++g) AppendBe32(offsets, static_cast<std::uint32_t>(offsetOf(g)));
    bool ofComposites = false;
    for (const auto& copy : copies) {
      const quint32 source = copy.first;
      AppendBe32(offsets, static_cast<std::uint32_t>(outlines.size()));
      const std::uint64_t start = offsetOf(source), end = offsetOf(source + 1);
      if (end > start && end - start >= 10 && end <= glyf->size()) {
        ofComposites = ofComposites || LoadBe16(glyf->data() + start) >= 0x8000;
        AppendBe16(outlines, 0xFFFF);          // contours: a composite glyph
        outlines.append(*glyf, start + 2, 8);  // the glyph's box
        AppendBe16(outlines, 0x0002);          // offsets as x and y, one byte each
        AppendBe16(outlines, static_cast<std::uint16_t>(source));
        AppendBe16(outlines, 0);  // at (0, 0)
      }
      if (outlines.size() > 0xFFFFFFF0u) return std::nullopt;
    }
    AppendBe32(offsets, static_cast<std::uint32_t>(outlines.size()));
    store16(*head, 50, 1);  // long offsets
    if (maxp->size() >= 32 && Be32At(maxp->data()) == 0x00010000u) {
      // A composite's points and contours are at most those of the glyphs it
      // is made of; the copies nest one level deeper.
      auto at16 = [&](std::size_t at) { return static_cast<unsigned>(LoadBe16(maxp->data() + at)); };
      store16(*maxp, 10, std::max(at16(10), at16(6)));
      store16(*maxp, 12, std::max(at16(12), at16(8)));
      store16(*maxp, 28, std::max(at16(28), 1u));
      store16(*maxp, 30, std::max(at16(30), 1u) + (ofComposites ? 1 : 0));
    }
    tables["glyf"] = std::move(outlines);
    tables["loca"] = std::move(offsets);
  }
  for (std::size_t k = 0; k < copies.size(); ++k) {
    const std::pair<unsigned, unsigned> own(std::min(copies[k].second, 0xFFFFu), metrics[copies[k].first].second);
    if (numbers[k] < metrics.size()) metrics[numbers[k]] = own;
    else metrics.push_back(own);
  }
  const auto total = static_cast<std::uint16_t>(metrics.size());
  std::string advances;
  advances.reserve(4 * metrics.size());
  unsigned widest = 0;
  for (const auto& [advance, bearing] : metrics) {
    AppendBe16(advances, static_cast<std::uint16_t>(advance));
    AppendBe16(advances, static_cast<std::uint16_t>(bearing));
    widest = std::max(widest, advance);
  }
  store16(*hhea, 10, widest);
  store16(*hhea, 34, total);
  store16(*maxp, 4, total);
  tables["hmtx"] = std::move(advances);
  // Glyph names and vertical metrics count the glyphs too: the names go
  // (a PDF file reads glyphs by number), and so do the vertical metrics of
  // a font that is written across.
  if (std::string* post = table("post", 32); post && Be32At(post->data()) != 0x00030000u) {
    post->resize(32);
    post->replace(0, 4, std::string("\0\3\0\0", 4));
  }
  for (const char* tag : {"vhea", "vmtx", "VORG"}) tables.erase(tag);
  std::string out = FlatFontFile(compact != nullptr, [&](const char* tag, std::string& into) {
    if (const auto it = tables.find(std::string_view(tag)); it != tables.end()) into += it->second;
  });
  if (out.empty()) return std::nullopt;
  file = std::move(out);
  return numbers;
}

}  // namespace platform::pdf
