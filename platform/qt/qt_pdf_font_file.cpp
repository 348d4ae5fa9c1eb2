#include "platform/qt/qt_pdf_font_file.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <fontconfig/fontconfig.h>

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "platform/byte_order.h"

namespace platform::pdf {

namespace {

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

// The face's tables as the font engine gives them, each copied as it is
// asked for.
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

constexpr std::array<hb_tag_t, 2> kOutlineTags = {HB_TAG('C', 'F', 'F', ' '), HB_TAG('g', 'l', 'y', 'f')};

bool HasTable(hb_face_t* face, hb_tag_t tag) {
  const Blob blob(hb_face_reference_table(face, tag));
  return hb_blob_get_length(blob.get()) > 0;
}

// The tables of a face that draw glyphs and measure them; the outlines'
// own tables apart.
constexpr std::array<hb_tag_t, 13> kMeasureTags = {
    HB_TAG('O', 'S', '/', '2'), HB_TAG('V', 'O', 'R', 'G'), HB_TAG('c', 'v', 't', ' '), HB_TAG('f', 'p', 'g', 'm'),
    HB_TAG('h', 'e', 'a', 'd'), HB_TAG('h', 'h', 'e', 'a'), HB_TAG('h', 'm', 't', 'x'), HB_TAG('l', 'o', 'c', 'a'),
    HB_TAG('m', 'a', 'x', 'p'), HB_TAG('p', 'o', 's', 't'), HB_TAG('p', 'r', 'e', 'p'), HB_TAG('v', 'h', 'e', 'a'),
    HB_TAG('v', 'm', 't', 'x')};

bool Draws(hb_tag_t tag) {
  return std::find(kMeasureTags.begin(), kMeasureTags.end(), tag) != kMeasureTags.end() ||
         std::find(kOutlineTags.begin(), kOutlineTags.end(), tag) != kOutlineTags.end();
}

// The face's tables that draw and measure its glyphs, copied out of the
// font engine, as one font file.
Face EngineFile(hb_face_t* engine) {
  const Face builder(hb_face_builder_create());
  for (const auto& list : {std::span<const hb_tag_t>(kMeasureTags), std::span<const hb_tag_t>(kOutlineTags)}) {
    for (hb_tag_t tag : list) {
      const Blob table(hb_face_reference_table(engine, tag));
      if (hb_blob_get_length(table.get()) > 0) hb_face_builder_add_table(builder.get(), tag, table.get());
    }
  }
  const Blob file(hb_face_reference_blob(builder.get()));
  return Face(hb_face_create(file.get(), 0));
}

// The face's own font file, so that the subsetter reads the outlines of
// the glyphs used from the file instead of a copy of the whole table out of
// the font engine (the outlines of a Chinese face run to megabytes, of
// which a document uses a part). fontconfig names the files that hold a
// face of the PostScript name; one is taken when every table of it but the
// outlines themselves is the font engine's, byte for byte ("head" holds
// the whole file's checksum and dates, "loca" where each outline lies).
// None when no file agrees.
Face OwnFace(hb_face_t* engine, const std::string& postScriptName, bool cff) {
  if (postScriptName.empty()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(postScriptName.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  Face own;
  for (int i = 0; fonts && i < fonts->nfont && !own; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
    if (FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    if (index < 0 || index > 0xFFFF) continue;  // an instance of a variable face
    const Blob blob(hb_blob_create_from_file_or_fail(reinterpret_cast<const char*>(file)));
    if (!blob) continue;
    Face candidate(hb_face_create(blob.get(), static_cast<unsigned>(index)));
    bool agrees = HasTable(candidate.get(), cff ? HB_TAG('C', 'F', 'F', ' ') : HB_TAG('g', 'l', 'y', 'f'));
    for (hb_tag_t tag : kMeasureTags) {
      if (!agrees) break;
      const Blob a(hb_face_reference_table(candidate.get(), tag));
      const Blob b(hb_face_reference_table(engine, tag));
      unsigned la = 0, lb = 0;
      const char* da = hb_blob_get_data(a.get(), &la);
      const char* db = hb_blob_get_data(b.get(), &lb);
      agrees = la == lb && (la == 0 || std::memcmp(da, db, la) == 0);
    }
    if (agrees) own = std::move(candidate);
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (objects) FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return own;
}

// The subset of a face with the used glyphs (and glyph 0), each keeping
// its number; empty when the subsetter fails.
std::string SubsetOf(hb_face_t* face, const std::vector<bool>& used) {
  std::string out;
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return out;
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  hb_set_add(glyphs, 0);
  for (std::size_t g = 0; g < used.size(); ++g)
    if (used[g]) hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
  // Only the tables that draw the glyphs and measure them: the pages show
  // glyphs by their numbers, so that the characters' map, the names and
  // the layout tables serve no reader of the PDF file.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  hb_set_clear(drop);
  std::array<hb_tag_t, 32> tags{};
  for (unsigned at = 0;;) {
    unsigned count = static_cast<unsigned>(tags.size());
    hb_face_get_table_tags(face, at, &count, tags.data());
    for (unsigned k = 0; k < count; ++k)
      if (!Draws(tags[k])) hb_set_add(drop, tags[k]);
    if (count < tags.size()) break;
    at += count;
  }
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING |
                                       HB_SUBSET_FLAGS_NAME_LEGACY | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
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

// The face as one font file: its tables as HarfBuzz gathers them.
std::string WholeFile(hb_face_t* face) {
  const Blob blob(hb_face_reference_blob(face));
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob.get(), &length);
  return data ? std::string(data, length) : std::string();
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

std::string SubsetFont(const QRawFont& raw, const std::string& postScriptName, const std::vector<bool>& used) {
  const Face engine = EngineFace(raw);
  const bool cff = HasTable(engine.get(), HB_TAG('C', 'F', 'F', ' '));
  if (const Face own = OwnFace(engine.get(), postScriptName, cff)) {
    std::string out = SubsetOf(own.get(), used);
    if (!out.empty()) return out;
  }
  const Face copy = EngineFile(engine.get());
  std::string out = SubsetOf(copy.get(), used);
  return out.empty() ? WholeFile(copy.get()) : out;
}

}  // namespace platform::pdf
