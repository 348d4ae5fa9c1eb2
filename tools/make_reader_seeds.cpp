// Writes the seeds of the fuzz targets whose files our own writers make:
// password table files, border files, embedded items' private clipboard
// forms and instruction files saved as documents (own and coded form); page
// objects of every class as they store themselves (and objects whose
// rectangles no program makes), their property sets, copy files of
// embedded items, templates, profile files of saved settings, documents
// with objects for the file dialog's preview, packages with a password,
// self-extractor images, and the per-kilometre summary of a whole road.
// Built with the fuzz targets (build/<preset>/fuzz/make_reader_seeds):
//   build/fuzz/fuzz/make_reader_seeds fuzz/corpus
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "document/files/binary_part.h"
#include "document/links.h"
#include "document/files/passwords.h"
#include "document/files/settings_blobs.h"
#include "document/files/view_state.h"
#include "document/packages/package_list.h"
#include "document/packages/package_packing.h"
#include "document/packages/package_self_extractor.h"
#include "pageobjects/border_file.h"
#include "pageobjects/embedded_item.h"
#include "pageobjects/group.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/object_properties.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/rect_com.h"
#include "pageobjects/rich_graph.h"
#include "pageobjects/text_box.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/profile_store.h"
#include "platform/prompter.h"
#include "textcore/archive.h"
#include "textcore/border.h"
#include "textcore/data_manager.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/process_data.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The parent folders are made first, so a new corpus folder needs no preparation. A seed of the
// same name is truncated, so a second run replaces it. The stream is a temporary and closes at the
// end of its statement.
void Save(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The super password the password table target reads with.
constexpr const char* kSuperPassword = "FUZZTABLE";

// Each table is a flat run of strings: the super password, a path, then two strings for every
// entry. The three tables therefore hold 2, 6 and 8 strings.
void PasswordTables(const fs::path& folder) {
  struct Entry {
    std::string password;
    std::uint8_t flags;
    std::string purpose;
  };
  // The cases run from no entries, through a purpose in GBK, to long values. The 98-byte purpose
  // becomes a string of 99 bytes once its flags byte is put in front, and the empty purpose
  // becomes a string of one byte.
  const std::vector<std::vector<Entry>> tables = {
      {},
      {{"ONE", 0x21, platform::Utf8ToGbk("银行")}, {"TWO", 0x22, "mail"}},
      {{std::string(32, 'P'), 0x23, std::string(98, 'p')}, {"@", 0x20, ""}, {"THREE", 0x20, "x"}},
  };
  int n = 0;
  for (const auto& entries : tables) {
    document::PasswordTable table;
    table.Add(kSuperPassword);
    table.Add("C:\\EFAD\\MINE.PWD");
    for (const Entry& e : entries) {
      table.Add(e.password);
      // The flags travel as the first byte of the purpose string: {"TWO", 0x22, "mail"} adds "TWO"
      // and then five bytes, 0x22 followed by "mail".
      table.Add(std::string(1, static_cast<char>(e.flags)) + e.purpose);
    }
    const fs::path path = folder / "password_table" / ("table" + std::to_string(n++) + ".pwd");
    fs::create_directories(path.parent_path());
    if (document::WritePasswordTableFile(table, path) != document::PasswordFileResult::kDone)
      std::cerr << "cannot write " << path << "\n";
  }
}

// Glyph program bytes: an opcode and its points (16-bit little-endian).
Bytes Glyph(std::initializer_list<std::pair<std::uint8_t, std::vector<int>>> ops) {
  // No count is written after an opcode, so a reader must know from the opcode how many values
  // follow. {3, {4095, 0}} becomes 03 FF 0F 00 00.
  Bytes bytes;
  for (const auto& [code, values] : ops) {
    bytes.push_back(code);
    for (int v : values) {
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

// The last point repeats the first, so the outline comes back to its start. Four opcodes with two
// values each make 20 bytes; the coordinates of all three glyphs stay within 0 to 8191.
Bytes StarGlyph() { return Glyph({{3, {4095, 0}}, {4, {8191, 8191}}, {4, {0, 8191}}, {4, {4095, 0}}}); }
// Opcode 6 has no values and adds a single byte, so this glyph takes 5 + 13 + 1 = 19 bytes.
Bytes CurveGlyph() { return Glyph({{3, {0, 4095}}, {5, {2000, 0, 6000, 8191, 8191, 4095}}, {6, {}}}); }
Bytes ShapesGlyph() {
  return Glyph({{7, {0, 0, 4095, 4095}}, {8, {4095, 4095, 8191, 8191}}, {9, {1000, 6000, 3000, 8000}}});
}

void BorderFiles(const fs::path& folder) {
  const Bytes star = StarGlyph();
  const Bytes curve = CurveGlyph();
  const Bytes shapes = ShapesGlyph();
  struct Made {
    const char* name;
    int cornerTurning;
    Bytes edge, corner;
  };
  // The four borders cover no glyphs at all, both glyphs (twice, with different shapes) and an
  // edge without a corner. Only the pinwheel has corner turning off.
  for (const Made& m : {Made{"plain.bd", 1, {}, {}}, Made{"star.bd", 1, star, shapes},
                        Made{"pinwheel.bd", 0, curve, {}}, Made{"shapes.bd", 1, shapes, curve}}) {
    textcore::CBorder border;
    border.m_cornerTurning = m.cornerTurning;
    // Glyph bytes go in through the shared theDataManager, addressed by the border's own field. An
    // empty glyph is skipped, which leaves the field as the new border has it.
    if (!m.edge.empty()) textcore::theDataManager.Append(border.m_edgeGlyph, m.edge);
    if (!m.corner.empty()) textcore::theDataManager.Append(border.m_cornerGlyph, m.corner);
    const fs::path path = folder / "border_file" / m.name;
    fs::create_directories(path.parent_path());
    if (!pageview::WriteBorderFile(path, border)) std::cerr << "cannot write " << path << "\n";
  }
}

// An embedded item of the stored record version, placed as a paste places
// it.
pageview::StoredOleItem MadeItem(int version) {
  pageview::StoredOleItem item;
  // These six bytes and the name after them have the form in which an MFC archive introduces a new
  // class: the tag 0xFFFF, a schema of 0 and the name's length, low byte first. The 9 must equal
  // the length of "CRectItem"; change both together.
  const std::uint8_t header[] = {0xFF, 0xFF, 0, 0, 9, 0};
  item.m_storedBytes.assign(std::begin(header), std::end(header));
  for (char c : std::string("CRectItem")) item.m_storedBytes.push_back(static_cast<std::uint8_t>(c));
  // The embedded object's own data.
  for (int i = 0; i < 24; ++i) item.m_storedBytes.push_back(static_cast<std::uint8_t>(i * 37));
  // The record's size depends on the version, and all of it is zero except the version in the
  // first two bytes: 0x5503 is stored as 03 55. It follows 6 + 9 + 24 = 39 bytes of header, name
  // and data.
  Bytes record(pageview::RectItemStreamSize(version), 0);
  record[0] = static_cast<std::uint8_t>(version & 0xFF);
  record[1] = static_cast<std::uint8_t>(version >> 8);
  item.m_storedBytes.insert(item.m_storedBytes.end(), record.begin(), record.end());
  item.m_page = 2;
  item.m_left = 300;
  item.m_top = 450;
  item.m_extentX = 800;
  item.m_extentY = 600;
  item.m_layer = 1;
  item.m_flags = 0x200;
  item.m_itemNumber = 5;
  return item;
}

void EmbeddedItems(const fs::path& folder) {
  // Subtracting 0x5500 names the seeds version_0 to version_3.
  for (int version : {0x5500, 0x5501, 0x5502, 0x5503})
    Save(folder / "embedded_item" / ("version_" + std::to_string(version - 0x5500)),
         pageview::EmbeddedItemPrivateForm(MadeItem(version)));
}

void InstructionDocuments(const fs::path& folder) {
  struct Made {
    const char* name;
    std::uint32_t coding;
  };
  for (const Made& m : {Made{"own.vtd", 0}, Made{"coded.vtd", 8}}) {
    document::CEFADDoc doc;
    // The lines are cleared first, so the saved document holds just the four added below. Every
    // line carries a leading control byte as part of its text, here 0x0A.
    doc.m_lines.RemoveAll();
    doc.m_lines.Add("\n##!! 7");
    doc.m_lines.Add("\n!0");
    doc.m_lines.Add("\n" + platform::Utf8ToGbk("安装说明"));
    doc.m_lines.Add("\n!9");
    doc.m_fileCoding = m.coding;
    doc.m_password = {};
    doc.m_password[0] = '@';
    const fs::path path = folder / "instruction_file" / m.name;
    fs::create_directories(path.parent_path());
    if (!doc.OnSaveDocument(path.string())) std::cerr << "cannot write " << path << "\n";
  }
}

// ---------------------------------------------------------------------------
// Page objects

Bytes Fixture(const fs::path& relative) {
  // An absolute argument replaces the source folder, because the path operator / drops its left
  // side then. So the same function reads both test data, given relative to the source tree, and
  // files just written to the work folder. A file that cannot be opened gives an empty result.
  std::ifstream in(fs::path(EFAD_SOURCE_DIR) / relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Calls Serialize directly and returns what it wrote. The archive is closed before the memory file
// is read, so that bytes still held in the archive's buffer are not lost.
Bytes Stored(textcore::CObject& object) {
  platform::CMemFile file;
  {
    textcore::Archive ar(file, textcore::Archive::store);
    object.Serialize(ar);
    ar.Close();
  }
  return file.Data();
}

// Both glyphs are emptied before anything is appended, since the border may already have some:
// PageObjects calls this on objects that Decorate has given a border. Without that, the new bytes
// would follow the old ones. An empty argument leaves its glyph empty.
void SetBorder(textcore::CBorder& border, int cornerTurning, const Bytes& edge, const Bytes& corner) {
  border.m_cornerTurning = cornerTurning;
  textcore::theDataManager.Empty(border.m_edgeGlyph, false);
  textcore::theDataManager.Empty(border.m_cornerGlyph, false);
  if (!edge.empty()) textcore::theDataManager.Append(border.m_edgeGlyph, edge);
  if (!corner.empty()) textcore::theDataManager.Append(border.m_cornerGlyph, corner);
}

// The attributes a rectangle object may carry, one set a variant.
void Decorate(pageview::CRectCom& o, int variant) {
  // The variant moves the left edge while the right edge stays at 1500: variant 5 gives a left
  // edge of 500 and a layer and id of 6. The callers pass 0 to 6; from 30 on the rectangle would
  // have no width left.
  o.m_rect = platform::Rect{300 + 40 * variant, 200, 1500, 1100};
  o.m_page = 0;
  o.m_layer = 1 + variant;
  o.m_id = 1 + variant;
  // Variants 0 to 3 go through the fill kinds 1 to 4, and 4 to 6 through the borders: an ornament,
  // a gradient, and both together. Rotation, flipping and the no-print mark are spread among them.
  switch (variant % 7) {
    case 0:
      o.m_edges = 0xF;
      o.m_lineType = 3;
      o.m_shadowDir = 5;
      o.m_fillKind = 1;
      o.m_fillColor = 0x3366CC;
      break;
    case 1:
      o.m_fillKind = 2;
      o.m_pattern = 17;
      o.m_rotation = 300;
      o.m_flags |= pageview::kObjectFlippedX;
      break;
    case 2:
      o.m_fillKind = 3;
      o.m_picturePlacement = 11;
      // The picture is read from the source tree whose path was compiled in, so the tool needs
      // that tree when it runs.
      o.m_fillPicture.LoadFromMemory(Fixture("tests/pageobjects/data/quad.gif"));
      break;
    case 3:
      o.m_fillKind = 4;
      o.m_gradientKind = 2;
      o.m_gradientCount = 3;
      o.m_gradientStops[0] = 0xFF;
      o.m_gradientStops[1] = 0xFF00;
      o.m_gradientStops[2] = 0xFF0000;
      break;
    case 4:
      o.m_borderWidth = 2;
      o.m_borderGap = 1;
      o.m_borderColor = 0x0000C0;
      SetBorder(o.m_border, 1, StarGlyph(), ShapesGlyph());
      break;
    case 5:
      o.m_borderWidth = 3;
      // Zero goes with a gradient border; PageObjects sets the same field to 0 for its gradient
      // band and to 1 for its ornament.
      o.m_borderSingleColor = 0;
      // The second number counts the colours listed after it: 2 here and 3 in the next variant.
      // Keep the two in step when adding a colour.
      o.m_borderGradient = pageview::GradientSpec{1, 2, {0xFF, 0xFF0000}};
      o.m_noPrint = 1;
      break;
    default:
      o.m_borderWidth = 1;
      o.m_borderSingleColor = 0;
      o.m_borderGradient = pageview::GradientSpec{2, 3, {0xFF, 0xFF00, 0xFF0000}};
      SetBorder(o.m_border, 0, CurveGlyph(), {});
      o.m_rotation = 450;
      break;
  }
}

// Every call builds a new set, so a caller may change the objects or move them out. The order
// matters: seed names carry an object's index, ObjectProperties and Documents pick by index, and
// the pictures take their variant from it. An object put in the middle shifts all of these for
// those after it; one added at the end does not.
std::vector<std::unique_ptr<pageview::CBaseCom>> MadeObjects() {
  using namespace pageview;
  std::vector<std::unique_ptr<CBaseCom>> made;
  auto plain = std::make_unique<CBaseCom>();
  plain->m_rect = platform::Rect{100, 200, 900, 700};
  made.push_back(std::move(plain));
  for (int variant = 0; variant < 7; ++variant) {
    auto rect = std::make_unique<CRectCom>();
    Decorate(*rect, variant);
    made.push_back(std::move(rect));
  }
  // The split literals matter for "first line": written in one piece, the escape would take the f
  // as another hex digit and give the byte 0xAF followed by "irst line". The last entry is a line
  // with nothing after its leading byte.
  const std::vector<std::string> lines = {
      "\x0A"
      "first line",
      "\x0D" + platform::Utf8ToGbk("中文字符"),
      "\x0A"
      "^#obj(00001,0)",
      "\x0A"};
  auto box = std::make_unique<CTextBox>();
  Decorate(*box, 5);
  box->m_lines = lines;
  box->m_margins = platform::Rect{20, 15, 20, 15};
  made.push_back(std::move(box));
  auto npBox = std::make_unique<CNPTextBox>();
  Decorate(*npBox, 0);
  npBox->m_lines = lines;
  made.push_back(std::move(npBox));
  for (int kind = 1; kind <= 4; ++kind) {
    auto figure = std::make_unique<CGraphCom>();
    figure->m_figureKind = kind;
    figure->m_rect = platform::Rect{100, 100, 700 + 100 * kind, 500};
    // Kinds 1 to 4 get rotations of 0, 900, 1800 and 2700, while their widths grow from 700 to
    // 1000.
    figure->m_rotation = 900 * (kind - 1);
    made.push_back(std::move(figure));
  }
  for (const char* name : {"quad.gif", "three_frames.gif", "quad.ico"}) {
    auto picture = std::make_unique<CPictureBox>();
    // The variant follows the number of objects made so far. The three pictures come at 14, 15 and
    // 16, which gives variants 0, 1 and 2.
    Decorate(*picture, static_cast<int>(made.size()) % 7);
    picture->m_picture.LoadFromMemory(Fixture(fs::path("tests/pageobjects/data") / name));
    // The test on the first letter singles out three_frames.gif for tiling; both quad files are
    // fitted and centred.
    picture->m_placement = name[0] == 't' ? kPlaceTile : kPlaceFitCentred;
    picture->LoadAnimation();
    made.push_back(std::move(picture));
  }
  auto pcx = std::make_unique<CPCXPictureBox>();
  pcx->m_rect = platform::Rect{0, 0, 480, 160};
  pcx->m_picture.LoadFromMemory(Fixture("tests/pageobjects/data/rect48x16.pcx"));
  made.push_back(std::move(pcx));
  for (std::uint8_t kind = 0; kind < 4; ++kind) {
    auto line = std::make_unique<CRichLine>();
    // The start height runs through 100, 400, 700 and 1000 against an end at 600, so two lines go
    // down and two go up. Below, the start kinds run opposite to the end kinds (3 with 0, 2 with
    // 1), so the two ends always differ.
    line->SetEndpoints(platform::Point{100, 100 + 300 * kind}, platform::Point{1200, 600});
    line->m_lineKind = kind;
    line->m_endKind = kind;
    line->m_startKind = static_cast<std::uint8_t>(3 - kind);
    line->m_lineWidth = 5 + 10 * kind;
    made.push_back(std::move(line));
  }
  // Takes every fifth shape. Only the even ones get text, so shapes 0, 10 and 20 have it while 5
  // and 15 do not; the shape's properties are set up before the text goes in.
  for (int shape = 0; shape < kShapeCount; shape += 5) {
    auto graph = std::make_unique<CRichGraph>(shape);
    Decorate(*graph, shape % 7);
    graph->EnsureShapeProperties();
    if (shape % 2 == 0) graph->SetAreaText(1, platform::Utf8ToGbk("形状文字"));
    made.push_back(std::move(graph));
  }
  auto polyline = std::make_unique<CLineGraph>();
  polyline->SetVertices({{100, 100}, {600, 900}, {1100, 200}, {1500, 1000}});
  made.push_back(std::move(polyline));
  // A group of three, and a group holding it.
  std::vector<std::unique_ptr<CBaseCom>> members;
  auto member = std::make_unique<CRectCom>();
  Decorate(*member, 4);
  members.push_back(std::move(member));
  auto shape = std::make_unique<CRichGraph>(12);
  Decorate(*shape, 1);
  members.push_back(std::move(shape));
  auto arrow = std::make_unique<CRichLine>();
  arrow->SetEndpoints(platform::Point{0, 0}, platform::Point{800, 1200});
  members.push_back(std::move(arrow));
  // The group takes over its members: the vector is moved in, and the pointers in it must not be
  // used afterwards. The finished group then becomes a member of the outer one, which makes a
  // nesting two deep.
  std::unique_ptr<CCmbObj> group = CCmbObj::MakeGroup(std::move(members));
  std::vector<std::unique_ptr<CBaseCom>> outer;
  outer.push_back(std::move(group));
  auto beside = std::make_unique<CGraphCom>();
  beside->m_rect = platform::Rect{2000, 2000, 2600, 2300};
  outer.push_back(std::move(beside));
  made.push_back(CCmbObj::MakeGroup(std::move(outer)));
  return made;
}

// Rectangles no program makes: edges at the ends of 32 bits.
void Overflowing(pageview::CBaseCom& object, int variant) {
  // The first two spans are wider than a signed 32-bit number can hold: 2000000000 less
  // -2000000000 is 4000000000, against a limit of 2147483647. The third has its edges reversed.
  // The fourth has a width that just fits, so adding anything to its right edge overflows.
  static const platform::Rect kRects[] = {
      {INT_MIN + 1, -5, INT_MAX, 5},
      {-2000000000, -2000000000, 2000000000, 2000000000},
      {INT_MAX - 10, INT_MAX - 10, INT_MIN, INT_MIN},
      {0, 0, INT_MAX, 100},
  };
  object.m_rect = kRects[variant % 4];
  object.m_rotation = variant % 2 ? 450 : 0;
}

void PageObjects(const fs::path& folder) {
  int n = 0;
  for (const std::unique_ptr<pageview::CBaseCom>& object : MadeObjects()) {
    // The first byte of a seed names the class, counted from 0 where the type codes count from 1.
    // The stream behind it comes from Stored and is taken before the loops below change the
    // object.
    const std::uint8_t cls = static_cast<std::uint8_t>(object->GetTypeCode() - 1);
    const Bytes stream = Stored(*object);
    // Each object is saved under two steering bytes: the bare class, and the class with bit 4 set
    // and the index modulo 4 in the top two bits. Class 2 at index 3 gives 0x02 and 0xD2, so its
    // files end in _2 and _210.
    for (const std::uint8_t steer : {cls, static_cast<std::uint8_t>(cls | ((n % 4) << 6) | 0x10)}) {
      Bytes seed{steer};
      seed.insert(seed.end(), stream.begin(), stream.end());
      Save(folder / "page_objects" / ("object_" + std::to_string(n) + "_" + std::to_string(steer)), seed);
    }
    for (int variant = 0; variant < 4; ++variant) {
      // This overwrites the rectangle and rotation in place, so each variant starts from the last
      // one's object; everything else the object carries is kept.
      Overflowing(*object, variant);
      Bytes seed{static_cast<std::uint8_t>(cls | (variant << 4))};
      const Bytes wide = Stored(*object);
      seed.insert(seed.end(), wide.begin(), wide.end());
      Save(folder / "page_objects" / ("overflowing_rect_" + std::to_string(n) + "_" + std::to_string(variant)), seed);
    }
    // Borders wider than any page: a gradient band of width 24,000 and an
    // ornament of the widest a border can store, drawn on the middle of the
    // screen.
    if (auto* rect = dynamic_cast<pageview::CRectCom*>(object.get())) {
      // The last overflowing variant left a huge rectangle and a rotation of 450. Both are put
      // back to ordinary values, so that only the border is out of the usual here.
      rect->m_rect = platform::Rect{800, 600, 1300, 1000};
      rect->m_rotation = 0;
      // The order counts, as both widths are set on the same object: the gradient band is stored
      // before SetBorder gives the object the star and shapes glyphs for the second width. 32767
      // is the largest 16-bit signed value.
      for (const std::int16_t width : {std::int16_t{24000}, std::int16_t{32767}}) {
        rect->m_borderWidth = width;
        rect->m_borderSingleColor = width == 24000 ? 0 : 1;
        rect->m_borderGradient = pageview::GradientSpec{1, 2, {0xFF, 0xFF0000}};
        if (width != 24000) SetBorder(rect->m_border, 1, StarGlyph(), ShapesGlyph());
        Bytes seed{cls};
        const Bytes wide = Stored(*object);
        seed.insert(seed.end(), wide.begin(), wide.end());
        Save(folder / "page_objects" / ("wide_border_" + std::to_string(n) + "_" + std::to_string(width)), seed);
      }
    }
    ++n;
  }
}

void ObjectProperties(const fs::path& folder) {
  using namespace pageview;
  int n = 0;
  for (const std::unique_ptr<CBaseCom>& object : MadeObjects()) {
    // Keeps objects 0, 3, 6 and so on. The count has already moved on when the name is built, so
    // object 0 is saved as sets_1 and object 3 as sets_4.
    if (n++ % 3 != 0) continue;
    const std::uint8_t cls = static_cast<std::uint8_t>(object->GetTypeCode() - 1);
    // The casts give every element the same type, without which the braced list could not be
    // deduced for the loop.
    for (const std::uint32_t mask : {kUndoPropertyGroups, std::uint32_t{kPropertyBorder}, std::uint32_t{kPropertyFill},
                                     std::uint32_t{kPropertyFont | kPropertyAlignment},
                                     std::uint32_t{kPropertyPicture | kPropertyRotation | kPropertyFlags}}) {
      platform::CMemFile file;
      {
        textcore::Archive ar(file, textcore::Archive::store);
        WriteObjectProperties(ar, mask, *object);
        ar.Close();
      }
      // The seed opens with five bytes: the mask, low byte first, then the class with 0x10 added
      // when the mask's lowest bit is set. The property sets follow. The mask here must be the one
      // given to WriteObjectProperties, or the seed would announce other sets than it holds.
      Bytes seed(4);
      platform::StoreLe32(seed.data(), mask);
      seed.push_back(static_cast<std::uint8_t>(cls | (mask & 1 ? 0x10 : 0)));
      seed.insert(seed.end(), file.Data().begin(), file.Data().end());
      Save(folder / "object_properties" / ("sets_" + std::to_string(n) + "_" + std::to_string(mask)), seed);
    }
  }
}

// ---------------------------------------------------------------------------
// Files around documents

void CopyFiles(const fs::path& folder) {
  for (int count = 1; count <= 3; ++count) {
    for (std::uint8_t steer : {0, 1}) {
      Bytes file{steer};
      for (int i = 0; i < count; ++i) {
        // Item i has record version 0x5500 + i and number 3 + i, so a file of three items mixes
        // three record versions.
        pageview::StoredOleItem item = MadeItem(0x5500 + i);
        item.m_itemNumber = 3 + i;
        const std::vector<std::uint8_t> bytes = pageview::EmbeddedItemBytes(item);
        std::uint8_t head[8];
        // Each item has an 8-byte head, its number and then the length of its bytes, both low byte
        // first. The length lets a reader find the next item.
        platform::StoreLe32(head, static_cast<std::uint32_t>(item.m_itemNumber));
        platform::StoreLe32(head + 4, static_cast<std::uint32_t>(bytes.size()));
        file.insert(file.end(), std::begin(head), std::end(head));
        file.insert(file.end(), bytes.begin(), bytes.end());
      }
      Save(folder / "copy_file" / ("items_" + std::to_string(count) + "_" + std::to_string(steer)), file);
    }
  }
}

// A document with text, page objects and an embedded item, as the program
// saves it.
std::unique_ptr<document::CEFADDoc> DocumentWithObjects() {
  auto doc = std::make_unique<document::CEFADDoc>();
  doc->m_lines.RemoveAll();
  doc->m_lines.Add("\x0A" + platform::Utf8ToGbk("路基土石方数量表"));
  doc->m_lines.Add(
      "\x0A"
      "^#obj(00002,0)");
  doc->m_lines.Add(
      "\x0D"
      "second paragraph line");
  doc->m_lines.Add("\x0A");
  int id = 0;
  for (std::unique_ptr<pageview::CBaseCom>& object : MadeObjects()) {
    // Objects 0, 4, 8 and so on move into the document, which owns them from then on; the rest go
    // away with the temporary list.
    if (id++ % 4 != 0) continue;
    object->m_page = 0;
    doc->m_objects.push_back(std::move(object));
  }
  pageview::StoredOleItem item = MadeItem(0x5503);
  // The full byte form is built from the item's fields and old bytes before it replaces those
  // bytes, so the item must be complete at this point.
  item.m_storedBytes = pageview::EmbeddedItemBytes(item);
  doc->m_oleItems.push_back(item);
  return doc;
}

void Documents(const fs::path& folder, const fs::path& work) {
  struct Made {
    const char* name;
    std::uint32_t saveFormat;
    std::uint32_t coding;
  };
  for (const Made& m : {Made{"own.vtd", 0, 0}, Made{"template.vtp", 2, 0}, Made{"packed.vtd", 0, 8}}) {
    std::unique_ptr<document::CEFADDoc> doc = DocumentWithObjects();
    doc->m_saveFormat = m.saveFormat;
    doc->m_fileCoding = m.coding;
    doc->m_password = {};
    doc->m_password[0] = '@';
    const fs::path path = work / m.name;
    // The document code is given the path in GBK, while the file is read back below through the
    // original path.
    if (!doc->OnSaveDocument(platform::Utf8ToGbk(path.string()))) {
      std::cerr << "cannot write " << path << "\n";
      continue;
    }
    const Bytes bytes = Fixture(path);
    for (std::uint8_t steer : {0, 3, 6}) {
      Bytes seed{steer};
      seed.insert(seed.end(), bytes.begin(), bytes.end());
      Save(folder / "document_preview" / (std::string(m.name) + "_" + std::to_string(steer)), seed);
    }
    // The template also serves the trailer target, there without a steering byte in front.
    if (m.saveFormat == 2) Save(folder / "template_trailer" / m.name, bytes);
  }
  document::TemplateTrailer trailer;
  trailer.pageFormatText = platform::Utf8ToGbk("A4 纵向");
  trailer.printInfoText = "1";
  trailer.title = platform::Utf8ToGbk("路基表格");
  trailer.fileName = "ROAD.VTP";
  const std::string built = "text\r\n" + document::BuildTemplateTrailer(trailer);
  Save(folder / "template_trailer" / "built", Bytes(built.begin(), built.end()));
}

void ProfileFiles(const fs::path& folder, const fs::path& work) {
  for (int variant = 0; variant < 3; ++variant) {
    platform::IniProfileStore profile(work / ("profile" + std::to_string(variant) + ".ini"));
    document::AppSettings settings;
    document::AppSettingsExtra extra;
    document::RecentStringLists recent;
    // Variant 0 stores the settings as they are by default. The others change fonts and lists, and
    // save after 60000 or 120000 milliseconds.
    if (variant > 0) {
      settings.chineseFonts[3].SetFace(platform::Utf8ToGbk("文泉驿微米黑"));
      settings.westernFonts[1].SetFace("DejaVu Sans Mono");
      settings.autoSaveIntervalMs = 60000 * variant;
      recent.lists[0] = {"EFAD2000.PRO", platform::Utf8ToGbk("我的.PRO")};
      recent.lists[3] = {"search", "^#obj("};
    }
    document::SaveAppSettings(profile, settings, extra, recent, false, 0x5A5A0000u + variant);
    document::ViewState view;
    view.m_applied = 1;
    view.m_windowLayout = variant % 2;
    view.m_pageCaretLine = variant;
    view.m_textCaretOffset = variant == 2 ? -1 : 3;
    profile.WriteString("Recent File List", "File1", "/home/user/road.vtd");
    profile.WriteBinary("Recent File List", "vFile1", view.ToBytes());
    // The seed is the text formatted from the store in memory; the file in the work folder is not
    // read back.
    const std::string text = profile.Format();
    Save(folder / "app_settings" / ("profile_" + std::to_string(variant)), Bytes(text.begin(), text.end()));
  }
}

// ---------------------------------------------------------------------------
// Packages

void Packages(const fs::path& folder, const fs::path& work) {
  const fs::path source = work / "pack" / "src";
  fs::create_directories(source / "sub");
  std::ofstream(source / "one.txt", std::ios::binary) << "one\r\n";
  std::ofstream(source / "sub" / platform::Utf8ToGbk("说明.txt"), std::ios::binary) << std::string(5000, 'x');
  const std::vector<std::pair<std::uint16_t, std::uint16_t>> holes = {{100, 50}, {200, 30}};
  Bytes image(400);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes record = document::MakeSelfExtractorRecord(image, holes);
  // The data file with the record as the images of both program kinds.
  Bytes data;
  const auto length = static_cast<std::uint32_t>(record.size() + 4);
  // Five offsets fill the first 20 bytes: each part starts at its number and ends at the next. The
  // first two parts are empty and the last number is the end of the file. With a length of 400
  // they are 20, 20, 20, 420 and 820.
  for (std::uint32_t start : {20u, 20u, 20u, 20 + length, 20 + 2 * length}) {
    std::uint8_t b[4];
    platform::StoreLe32(b, start);
    data.insert(data.end(), b, b + 4);
  }
  for (int copy = 0; copy < 2; ++copy) {
    // The coding of a byte depends on its place in the file, so p starts behind the length field,
    // which is not yet written here. In the first copy p is 24, and the first byte is combined
    // with 0x18 ^ 0x3D = 0x25. The second copy must be coded anew for its own place.
    std::uint64_t p = data.size() + 4;
    std::uint8_t b[4];
    platform::StoreLe32(b, length);
    data.insert(data.end(), b, b + 4);
    for (std::uint8_t v : record) data.push_back(static_cast<std::uint8_t>(v ^ ((p++ & 0xFF) ^ 0x3D)));
  }
  // Written before the packing below, which is given this folder as its last argument. The file
  // stays out of the packages, as only "src" is listed.
  Save(work / "pack" / "ZOZAVAV1.OVI", data);
  struct Made {
    const char* name;
    int kind;
    const char* password;
  };
  for (const Made& m :
       {Made{"FUZZ.VPA", document::kPackageVpa, "FUZZ"}, Made{"SETUP.EXE", document::kPackageSelfExtract, "@"},
        Made{"LOCKED.EXE", document::kPackageSelfExtract, "FUZZ"}}) {
    document::PackageFileList list;
    if (!document::BuildPackageList(list, platform::Utf8ToGbk((work / "pack").string()), {"src"}, {})) continue;
    document::PackSettings settings;
    settings.kind = m.kind;
    settings.password = m.password;
    settings.output = platform::Utf8ToGbk((work / m.name).string());
    document::PackageProgress progress;
    if (!document::PackFiles(list, settings, &progress, {}, work / "pack").done) {
      std::cerr << "cannot pack " << m.name << "\n";
      continue;
    }
    const Bytes package = Fixture(work / m.name);
    for (std::uint8_t more : {0, 0x12}) {
      // Bit 0 marks the self-extracting form, and the second round adds 0x12: SETUP.EXE is saved
      // with 0x00 | 1 and with 0x13. The file name shows only the added part, in decimal, as _0 or
      // _18.
      Bytes seed{static_cast<std::uint8_t>((m.kind == document::kPackageVpa ? 0 : 1) | more)};
      seed.insert(seed.end(), package.begin(), package.end());
      Save(folder / "package_unpack" / (std::string(m.name) + "_" + std::to_string(more)), seed);
    }
  }
  // Self-extractor records after their check value.
  int n = 0;
  for (std::size_t size : {84u, 200u, 400u, 1000u}) {
    Bytes program(size, 0x90);
    for (std::size_t i = 0; i < program.size(); i += 3) program[i] = static_cast<std::uint8_t>(i);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> programHoles;
    // Holes start at 20 and lie a fifth of the size apart, while 40 bytes remain behind the start
    // and fewer than five exist. Size 84 steps by 16 and gets holes at 20 and 36; size 200 gets
    // four, the larger ones five. Lengths of 10 to 14 stay below the smallest step, so holes never
    // overlap.
    for (std::size_t at = 20; at + 40 < size && programHoles.size() < 5; at += size / 5)
      programHoles.emplace_back(static_cast<std::uint16_t>(at), 10 + programHoles.size());
    const Bytes made = document::MakeSelfExtractorRecord(program, programHoles);
    Save(folder / "self_extractor" / ("image_" + std::to_string(n++)), Bytes(made.begin() + 2, made.end()));
  }
}

// ---------------------------------------------------------------------------
// Zentrix

// The per-kilometre summary the distribution script writes for the whole
// road of the script tests, with its parameters and title files.
void QuantityInputs(const fs::path& folder, const fs::path& work) {
  // The scripts work on a copy of the test road, so the files they make stay out of the source
  // tree. The process data must be prepared before the distribution script runs, and the summary
  // is read only after that.
  const fs::path road = work / "road";
  fs::create_directories(road);
  fs::copy(fs::path(EFAD_SOURCE_DIR) / "tests/zentrix/scripts/data/road", road,
           fs::copy_options::overwrite_existing | fs::copy_options::recursive);
  if (!zentrix::scripts::PrepareProcessData(road)) {
    std::cerr << "cannot prepare the road's process data\n";
    return;
  }
  zentrix::scripts::DistributionScriptRun run(road);
  run.WriteDistributionTableScript();
  const std::string summary = Text(Fixture(road / "每公里土石方数量汇总数据.dat"));
  const std::string parameters = Text(Fixture(road / "sjzl.dat"));
  const std::string title = Text(Fixture(road / "SJCSZL.DAT"));
  // Three texts go into one seed, each parted from the next by a line of "@@"; their order is
  // summary, parameters, title.
  const std::string whole = summary + "\n@@\n" + parameters + "\n@@\n" + title;
  Save(folder / "zentrix_quantity" / "road", Bytes(whole.begin(), whole.end()));
  // Adding 1 keeps the line end with the row. In a summary without a line end, npos + 1 wraps to 0
  // and the row is empty.
  const std::string firstRow = summary.substr(0, summary.find('\n') + 1);
  const std::string one = firstRow + "\n@@\n" + parameters + "\n@@\n" + title;
  Save(folder / "zentrix_quantity" / "one_row", Bytes(one.begin(), one.end()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_reader_seeds CORPUS_FOLDER\n";
    return 2;
  }
  // Installed before any writer runs, so that questions from the document code go to the scripted
  // prompter. It is declared before its scope object and so outlives it.
  platform::ScriptedPrompter prompter;
  platform::ScopedPrompter scoped(prompter);
  const fs::path folder = argv[1];
  PasswordTables(folder);
  BorderFiles(folder);
  EmbeddedItems(folder);
  InstructionDocuments(folder);
  // The files the writers below make on their way go to a folder of their
  // own, removed afterwards.
  const fs::path work = fs::temp_directory_path() / ("efad_reader_seeds_" + std::to_string(::getpid()));
  // The folder must exist before the two settings below send temporary files to it, and both must
  // be set before the writers that follow. The process number in its name keeps runs at the same
  // time apart.
  fs::create_directories(work);
  platform::SetTempFolder(work);
  document::TheProgramFolders().temporaryFolder = platform::Utf8ToGbk(work.string()) + "/";
  PageObjects(folder);
  ObjectProperties(folder);
  CopyFiles(folder);
  Documents(folder, work);
  ProfileFiles(folder, work);
  Packages(folder, work);
  QuantityInputs(folder, work);
  fs::remove_all(work);
  return 0;
}
