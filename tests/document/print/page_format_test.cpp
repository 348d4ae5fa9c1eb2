/*
 * Checks how a page format record gets its defaults, is stored, loaded, copied, compared,
 * flattened to a block and described in text, and how line styles are measured, stored and drawn.
 * Most page tests start from one record filled by Unusual(), whose values reappear as the byte
 * offsets and texts expected further down, so a change there has to be carried into those tests.
 * Lengths are tenths of a millimetre, while line widths are points. The glyph blocks of a border
 * live in the global data manager and are reached by handle, which is why the copy tests look at
 * handles as well as contents.
 */
#include "document/print/page_format.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/qt/qt_device_context.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "textcore/data_manager.h"

namespace {

using document::FlatPageFormat;
using document::LineStyle;
using document::PageFormat;
using platform::G;
using textcore::Archive;
using textcore::CArchiveException;

// Serializes a copy, so a const record can be passed and the caller's own record stays out of the
// archive code.
std::vector<std::uint8_t> Store(const PageFormat& format) {
  PageFormat copy(format);
  return efadtest::StoreToBytes(copy);
}

// Exceptions from the archive code pass straight through to the caller; the tests on damaged input
// depend on that.
void Load(PageFormat& format, std::vector<std::uint8_t> bytes) { efadtest::LoadFromBytes(format, std::move(bytes)); }

// Copies with memcpy because the fields follow a two-byte tag and so may be unaligned. There is no
// bounds check: at + 4 must not exceed the size of b.
std::int32_t Int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Replaces the contents of a block while its handle stays the same. Emptying comes first, since
// Append alone would put the new bytes after the old ones.
void SetGlyph(textcore::BlockHandle handle, std::vector<std::uint8_t> bytes) {
  textcore::theDataManager.Empty(handle, false);
  textcore::theDataManager.Append(handle, bytes);
}

// A page format with every field away from its default.
PageFormat Unusual() {
  PageFormat f;
  f.m_paperWidth = 2000;
  f.m_paperHeight = 3000;
  f.m_orientation = 1;
  f.m_backgroundMode = 1;
  f.m_backgroundColor = 0x123456;
  f.m_picturePlacement = 11;
  f.SetPictureFile("PIC\\Paper.JPG");
  // The four margins differ from one another, so two of them swapped in the stored bytes or in the
  // description would show up.
  f.m_leftMargin = 235;
  f.m_topMargin = 240;
  f.m_rightMargin = 245;
  f.m_bottomMargin = 250;
  f.m_bindingWidth = 80;
  f.m_bindingAtTop = 1;
  f.m_mirrorMargins = 1;
  f.m_folding = 1;
  f.m_foldMode = 2;
  f.m_foldGap = 60;
  f.m_pageNumberPosition = 8;
  f.m_headerHeight = 110;
  f.m_footerHeight = 120;
  f.m_headerDistance = 130;
  f.m_footerDistance = 140;
  f.m_headerLine = LineStyle{0x0000FF, 1.5, 2};
  f.m_footerLine = LineStyle{0x00FF00, 0.75, 13};
  f.m_borderSize = 3;
  // A negative value, to show that the sign survives the 16-bit field it is stored in.
  f.m_borderStyle = -2;
  f.m_borderPlain = 0;
  f.m_borderParam = 7;
  // The count of 2 makes only the first two colours significant; the comparison test changes a
  // later one and expects no difference.
  f.m_borderGradient = {4, 2, {0xFF, 0xFF00}};
  f.m_border.m_cornerTurning = 0;
  SetGlyph(f.m_border.m_edgeGlyph, {3, 0, 0, 0, 0, 4, 0xFF, 0x1F, 0, 0});
  return f;
}

// The expected height is 2969, not the nominal 2970. Paper lookup and stored pages rely on this
// exact number, and only ShownPaperSize turns it into 2970.
TEST(PageFormatRecord, DefaultsAreA4PortraitWithTheTableMargins) {
  PageFormat f;
  EXPECT_EQ(f.m_paperWidth, 2100);
  EXPECT_EQ(f.m_paperHeight, 2969);
  EXPECT_EQ(f.m_orientation, 0);
  for (int m : {f.m_leftMargin, f.m_topMargin, f.m_rightMargin, f.m_bottomMargin}) EXPECT_EQ(m, 230);
  EXPECT_EQ(f.m_pageNumberPosition, 5);
  EXPECT_EQ(f.m_headerHeight, 100);
  EXPECT_EQ(f.m_footerHeight, 100);
  EXPECT_EQ(f.m_headerDistance, 100);
  EXPECT_EQ(f.m_footerDistance, 100);
  EXPECT_EQ(f.m_foldGap, 50);
  EXPECT_EQ(f.m_backgroundMode, 0);
  EXPECT_EQ(f.m_backgroundColor, 0x7FFFFFFFu);
  EXPECT_EQ(f.m_picturePlacement, 10);
  EXPECT_TRUE(f.PictureFile().empty());
  EXPECT_EQ(f.m_borderSize, 0);
  EXPECT_EQ(f.m_borderPlain, 1);
  EXPECT_EQ(f.m_headerLine.m_type, 0);
  EXPECT_EQ(f.m_footerLine.m_width, 0.0);
  EXPECT_TRUE(f.m_border.IsPlain());
  EXPECT_EQ(f.m_border.m_cornerTurning, 1);
}

TEST(PageFormatRecord, PaperTableRowsAndNames) {
  const auto& t = document::PaperTable();
  EXPECT_EQ(t[0].name, G("A2 (420 x 594 毫米)"));
  EXPECT_EQ(t[26].name, G("信封 C6 (114 x 162 毫米) "));  // its trailing blank belongs to the name
  EXPECT_EQ(t[47].width, 3680);
  EXPECT_EQ(t[47].margin, 200);
  // The last row stands for a size of the user's own, so it has a name but a width of 0.
  EXPECT_EQ(t[48].name, G("用户自定义"));
  EXPECT_EQ(t[48].width, 0);
}

// Every named paper of the list gives its size in its name; the sizes kept
// a tenth of a millimetre short read as the name gives them, either way
// round, while other sizes and the stored values stay as they are.
TEST(PageFormatRecord, PapersOfTheListReadAsTheirNames) {
  // Stops before the user row, whose name holds no measurements and is checked separately below.
  for (int i = 0; i < document::kUserPaperRow; ++i) {
    const document::PaperSize& row = document::PaperTable()[static_cast<std::size_t>(i)];
    EXPECT_TRUE(document::NamedPaperSize(row.name).has_value()) << platform::GbkToUtf8(row.name);
  }
  EXPECT_FALSE(document::NamedPaperSize(G("用户自定义")).has_value());
  // The names mix units: plain millimetres, decimals, fractions of an inch, and even one side in
  // each unit. For 8 1/2 x 11 inches, 8.5 * 254 = 2159 and 11 * 254 = 2794.
  struct Case {
    const char* name;
    int width, height;
  } named[] = {
      {"A4 (210 x 297 毫米)", 2100, 2970},          {"A6 卡片 (105 x 148.5 毫米)", 1050, 1485},
      {"窄行打印纸 (8 1/2 x 11 英寸)", 2159, 2794}, {"信纸 (8.5 x 11英寸)", 2159, 2794},
      {"打印纸 (358 毫米 x 12 英寸)", 3580, 3048},  {"8 x 6 英寸", 2032, 1524},
      {"信封 C6 (114 x 162 毫米) ", 1140, 1620},
  };
  for (const Case& c : named) {
    const auto size = document::NamedPaperSize(G(c.name));
    ASSERT_TRUE(size.has_value()) << c.name;
    EXPECT_EQ(*size, std::pair(c.width, c.height)) << c.name;
  }
  // A size is replaced when both sides lie within a tenth of a millimetre of the name's, in either
  // direction: 4201 becomes 4200 just as 2969 becomes 2970. A6 stays, because 1479 is 6 short of
  // the 1485 in its name.
  struct Shown {
    int width, height, shownWidth, shownHeight;
  } shown[] = {
      {2100, 2969, 2100, 2970},  // A4
      {2969, 2100, 2970, 2100},  // A4 turned
      {2969, 4201, 2970, 4200},  // A3
      {4580, 3241, 4580, 3240},  // C3, kept the other way round from its name
      {1049, 1479, 1049, 1479},  // A6: its height is not the name's
      {2159, 2794, 2159, 2794},  // inches: exact already
      {2100, 2970, 2100, 2970},  // not a paper of the list
      {2000, 2000, 2000, 2000},
  };
  for (const Shown& c : shown) {
    int w = c.width, h = c.height;
    document::ShownPaperSize(w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(c.shownWidth, c.shownHeight)) << c.width << "x" << c.height;
  }
  EXPECT_EQ(PageFormat().m_paperHeight, 2969) << "what is stored stays";
}

// Pins the file format byte by byte. The offsets are running sums of the field sizes: tag 2, six
// values up to 26, picture file up to 286, margins up to 302, eleven values up to 346, lines up to
// 394, reserved up to 514, border values up to 526, gradient up to 566, border up to 594.
// Inserting or resizing a field moves everything behind it and makes existing files unreadable.
TEST(PageFormatSerialize, StoredLayout) {
  std::vector<std::uint8_t> b = Store(Unusual());
  // tag, 6 values, picture file, 4 margins, 11 values, two lines, reserved,
  // 2 + 2 + 4 + 4 border values, gradient, then the border's 18+10 bytes.
  ASSERT_EQ(b.size(), 2u + 24 + 260 + 16 + 44 + 48 + 120 + 12 + 40 + 28);
  EXPECT_EQ(b[0], 0x50);
  EXPECT_EQ(b[1], 0x50);
  EXPECT_EQ(Int32At(b, 2), 2000);
  EXPECT_EQ(Int32At(b, 18), 0x123456);
  // Building the string from a pointer stops at the first zero byte, so this also requires the
  // name to be terminated inside its 260-byte field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 26)), "PIC\\Paper.JPG");
  EXPECT_EQ(Int32At(b, 286), 235);       // left margin
  EXPECT_EQ(Int32At(b, 302), 80);        // binding width
  EXPECT_EQ(Int32At(b, 342), 140);       // footer distance
  EXPECT_EQ(Int32At(b, 346), 0x0000FF);  // header line colour
  double width;
  std::memcpy(&width, b.data() + 354, 8);
  EXPECT_EQ(width, 1.5);
  EXPECT_EQ(Int32At(b, 362), 2);        // header line type
  EXPECT_EQ(Int32At(b, 370 + 16), 13);  // footer line type
  for (std::size_t i = 394; i < 514; ++i) ASSERT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[514], 3);           // border size (16-bit)
  // As a 16-bit value -2 is 0xFFFE, and the low byte comes first.
  EXPECT_EQ(b[516], 0xFE);        // border style -2
  EXPECT_EQ(Int32At(b, 518), 0);  // border plain
  EXPECT_EQ(Int32At(b, 522), 7);
  // The gradient takes 40 bytes: two 32-bit values and eight 32-bit colours, whatever the count
  // says. That puts the border tag at 526 + 40 = 566.
  EXPECT_EQ(Int32At(b, 526), 4);  // gradient's first value
  EXPECT_EQ(Int32At(b, 530), 2);  // its count
  EXPECT_EQ(b[566], 0x44);        // border tag 0x4244
  EXPECT_EQ(b[567], 0x42);
}

TEST(PageFormatSerialize, RoundTripKeepsEveryField) {
  PageFormat source = Unusual();
  source.m_reserved[5] = 9;  // not stored: written as zeros
  PageFormat loaded;
  Load(loaded, Store(source));
  // IsEqual skips the reserved values, so the 9 in the source does not spoil the match; the loss
  // of it is checked separately below.
  EXPECT_EQ(loaded.IsEqual(source), 1);
  EXPECT_EQ(loaded.PictureFile(), "PIC\\Paper.JPG");
  EXPECT_EQ(loaded.m_footerLine.m_width, 0.75);
  EXPECT_EQ(loaded.m_borderGradient.colors[1], 0xFF00u);
  EXPECT_EQ(loaded.m_border.m_cornerTurning, 0);
  EXPECT_EQ(loaded.m_border.IsEqual(source.m_border), 1);
  EXPECT_EQ(loaded.m_reserved[5], 0);
}

// Loading must report damage by throwing CArchiveException, whether the tag is wrong, the data
// ends early or a length inside it is too large.
TEST(PageFormatSerialize, DamagedInputIsAnArchiveError) {
  std::vector<std::uint8_t> good = Store(Unusual());
  {
    auto bytes = good;
    bytes[0] = 0x51;
    PageFormat f;
    try {
      Load(f, bytes);
      FAIL() << "a wrong tag was accepted";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::generic);
    }
    EXPECT_EQ(f.IsEqual(PageFormat{}), 1);  // nothing read past the tag
  }
  // The cuts fall into different parts of the 594 bytes: the tag, the picture file, the reserved
  // area, the gradient colours, and twice the border behind its tag.
  for (std::size_t cut : {1u, 100u, 400u, 560u, 570u, 580u}) {
    PageFormat f;
    EXPECT_THROW(Load(f, std::vector<std::uint8_t>(good.begin(), good.begin() + cut)), CArchiveException) << cut;
  }
  {
    // A glyph block claiming more bytes than the file holds.
    auto bytes = good;
    // These bytes lie in the border part that begins at 566. The file itself keeps its full length
    // here, so it is the claimed length that has to be checked against what is left.
    bytes[572] = 0xFF;
    bytes[573] = 0xFF;
    PageFormat f;
    EXPECT_THROW(Load(f, bytes), CArchiveException);
  }
}

TEST(PageFormatCopy, CopyFromMakesAnEqualIndependentRecord) {
  PageFormat source = Unusual();
  PageFormat target;
  ASSERT_TRUE(target.CopyFrom(source));
  EXPECT_EQ(target.IsEqual(source), 1);
  // Equal contents under different handles show that the block was duplicated. With a shared
  // handle, the SetGlyph call below would change the source too.
  EXPECT_NE(target.m_border.m_edgeGlyph, source.m_border.m_edgeGlyph);
  SetGlyph(target.m_border.m_edgeGlyph, {9, 0, 0, 0, 0, 1, 1, 1, 1});
  EXPECT_EQ(target.IsEqual(source), 0);
  // Compares with a freshly built record, since the source could not reveal a change to itself.
  EXPECT_EQ(source.m_border.IsEqual(Unusual().m_border), 1);
  // Assignment copies the glyph blocks as well.
  PageFormat assigned;
  assigned = source;
  EXPECT_EQ(assigned.IsEqual(source), 1);
  EXPECT_NE(assigned.m_border.m_edgeGlyph, source.m_border.m_edgeGlyph);
}

// The background mode decides which fields count. In picture mode the file name, without regard to
// case, and the placement are compared; in mode 0 the colour is compared instead.
TEST(PageFormatCompare, PictureFileByModeAndCase) {
  PageFormat a, b;
  a.m_backgroundMode = b.m_backgroundMode = 1;
  a.SetPictureFile("pic\\paper.jpg");
  b.SetPictureFile("PIC\\PAPER.JPG");
  a.m_backgroundColor = 1;  // colour not compared in picture mode
  EXPECT_EQ(a.IsEqual(b), 1);
  b.m_picturePlacement = 0;
  EXPECT_EQ(a.IsEqual(b), 0);

  PageFormat c, d;
  c.SetPictureFile("one.jpg");
  d.SetPictureFile("two.jpg");
  d.m_picturePlacement = 3;
  EXPECT_EQ(c.IsEqual(d), 1);  // mode 0: the picture is not compared
  d.m_backgroundColor = 0xFF;
  EXPECT_EQ(c.IsEqual(d), 0);
}

// Folding case byte by byte would be wrong for GBK, where the second byte of a character may fall
// in the range of ASCII letters. B041 and B061 differ just as 'A' and 'a' do, yet they are
// different characters, so the comparison has to step over whole double-byte characters.
TEST(PageFormatCompare, PictureFileCaseFoldsOnlySingleByteLetters) {
  struct Case {
    const char* a;
    const char* b;
    int equal;
  } cases[] = {
      {"图片\\背景Paper.JPG", "图片\\背景paper.jpg", 1},
      {"图片\\癆.jpg", "图片\\癮.jpg", 0},  // GBK B041 and B061: second bytes 'A' and 'a'
      {"癦.bmp", "皕.bmp", 0},              // B05A and B07A
      {"背景.jpg", "背景.jpgx", 0},
  };
  for (const Case& c : cases) {
    PageFormat a, b;
    a.m_backgroundMode = b.m_backgroundMode = 1;
    a.SetPictureFile(G(c.a));
    b.SetPictureFile(G(c.b));
    EXPECT_EQ(a.IsEqual(b), c.equal) << c.a << " / " << c.b;
    // Compared in both directions, so that a name which merely begins with the other one is not
    // taken as equal from either side.
    EXPECT_EQ(b.IsEqual(a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(PageFormatRecord, ReloadBackgroundPictureOnlyForANamedPicture) {
  struct Picture {
    std::vector<std::string> loaded;
    int LoadFromFile(std::string_view name) {
      loaded.emplace_back(name);
      return 0;  // as for a missing file: nothing else happens
    }
  };
  PageFormat f;
  f.SetPictureFile(G("图片\\背景.jpg"));
  Picture picture;
  document::ReloadBackgroundPicture(f, picture);  // mode 0: the colour fills the paper
  EXPECT_TRUE(picture.loaded.empty());
  f.m_backgroundMode = 2;
  document::ReloadBackgroundPicture(f, picture);
  ASSERT_EQ(picture.loaded.size(), 1u);
  EXPECT_EQ(picture.loaded[0], G("图片\\背景.jpg"));
  // The count stays at 1 afterwards: an empty name causes no load even in a picture mode.
  f.SetPictureFile("");
  document::ReloadBackgroundPicture(f, picture);
  EXPECT_EQ(picture.loaded.size(), 1u);
}

TEST(PageFormatCompare, FieldsAndBorder) {
  const PageFormat base = Unusual();
  // Applies one change to a copy of the base and tells whether IsEqual notices it, so each case
  // depends on that single field.
  auto differs = [&](auto change) {
    PageFormat other = base;
    change(other);
    return other.IsEqual(base) == 0;
  };
  EXPECT_TRUE(differs([](PageFormat& f) { f.m_bottomMargin++; }));
  EXPECT_TRUE(differs([](PageFormat& f) { f.m_footerDistance++; }));
  EXPECT_TRUE(differs([](PageFormat& f) { f.m_headerLine.m_width = 2; }));
  EXPECT_TRUE(differs([](PageFormat& f) { f.m_borderGradient.colors[1] = 1; }));
  EXPECT_TRUE(differs([](PageFormat& f) { f.m_borderParam = 0; }));
  EXPECT_TRUE(differs([](PageFormat& f) { f.m_border.m_cornerTurning = 1; }));
  EXPECT_FALSE(differs([](PageFormat& f) { f.m_borderGradient.colors[5] = 1; }));  // beyond the count
  EXPECT_FALSE(differs([](PageFormat& f) { f.m_reserved[0] = 1; }));

  // Without a border only the sizes are compared.
  PageFormat a = base, b = base;
  // A border size of 0 means no border, so differences in the remaining border fields, even an
  // impossible gradient count, must not matter.
  a.m_borderSize = b.m_borderSize = 0;
  b.m_borderPlain = 1;
  b.m_borderGradient.count = 99;
  b.m_border.Clear();
  EXPECT_EQ(a.SameBorder(b), 1);
  // A damaged gradient count never compares equal.
  a = base;
  b = base;
  // Both sides hold the same count of 9, but the record has room for only 8 colours. The result is
  // "different", even though the two borders are identical.
  a.m_borderGradient.count = b.m_borderGradient.count = 9;
  EXPECT_EQ(a.SameBorder(b), 0);
}

TEST(PageFormatCompare, GradientColoursStayWithinTheRecord) {
  // Colors() limits the count to 0..8. Since the colours are numbered from 1, the last one
  // returned must equal the expected length: a count of 9 gives 8 colours ending in 8, and -1
  // gives none.
  struct Case {
    std::int32_t count;
    std::size_t colours;
  } cases[] = {{2, 2}, {0, 0}, {8, 8}, {9, 8}, {-1, 0}, {INT32_MAX, 8}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    document::BorderGradient g{1, c.count, {1, 2, 3, 4, 5, 6, 7, 8}};
    auto colours = g.Colors();
    ASSERT_EQ(colours.size(), c.colours) << c.count;
    if (!colours.empty()) {
      EXPECT_EQ(colours.back(), c.colours) << c.count;
    }
  }
}

// The flat block holds the same fields as the file without the two-byte tag, so its offsets are 2
// lower: the left margin is at 284 instead of 286. It ends with the reserved area and has no
// border. The second argument of ConvertFlat picks the direction, 0 to fill the block and 1 to
// read from it.
TEST(PageFormatFlat, BlockLayoutAndBothDirections) {
  PageFormat source = Unusual();
  FlatPageFormat block;
  source.ConvertFlat(block, 0);
  auto bytes = block.ToBytes();
  std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
  EXPECT_EQ(Int32At(b, 0), 2000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 24)), "PIC\\Paper.JPG");
  EXPECT_EQ(Int32At(b, 284), 235);
  EXPECT_EQ(Int32At(b, 324), 8);
  EXPECT_EQ(Int32At(b, 340), 140);
  EXPECT_EQ(Int32At(b, 344 + 16), 2);
  EXPECT_EQ(Int32At(b, 368), 0x00FF00);
  for (std::size_t i = 392; i < 512; ++i) ASSERT_EQ(b[i], 0);

  PageFormat loaded;
  // Gives the target a border of its own first, so that the checks below can tell fields that are
  // reset from fields that are left alone.
  loaded.m_borderSize = 5;
  loaded.m_borderStyle = 4;
  loaded.m_borderPlain = 0;
  loaded.m_borderParam = 3;
  loaded.m_borderGradient.first = 77;
  FlatPageFormat back = FlatPageFormat::FromBytes(bytes);
  loaded.ConvertFlat(back, 1);
  EXPECT_EQ(loaded.m_borderSize, 0);  // the block carries no border: switched off
  EXPECT_EQ(loaded.m_borderStyle, 0);
  EXPECT_EQ(loaded.m_borderPlain, 1);
  EXPECT_EQ(loaded.m_borderParam, 0);
  EXPECT_EQ(loaded.m_borderGradient.first, 77);  // kept as it was
  PageFormat noBorder = source;
  noBorder.m_borderSize = noBorder.m_borderStyle = 0;
  // The two records still differ in their plain flag, parameter and gradient, but with a border
  // size of 0 on both sides these are not compared.
  EXPECT_EQ(loaded.IsEqual(noBorder), 1);
}

TEST(PageFormatFlat, UnterminatedPictureFileStaysInItsField) {
  FlatPageFormat block;
  block.pictureFile.fill('a');
  PageFormat f;
  f.ConvertFlat(block, 1);
  // The field has 260 bytes and the last one is kept for the terminator, so a name that fills it
  // is cut to 259.
  EXPECT_EQ(f.PictureFile().size(), 259u);
}

TEST(PageFormatDescribe, DefaultPage) {
  PageFormat f;
  // Starts with old text to show that Describe replaces the string and does not append to it.
  std::string text = "old";
  f.Describe(text);
  EXPECT_EQ(text, G("逻辑纸张:\u3000\u3000  A4 (210 x 297 毫米)\r\n"
                    "纸张背景方式:  填充颜色\r\n"
                    "左右上下边空:  23, 23, 23, 23毫米\r\n"
                    "不折页.\r\n"
                    "页号位置:\u3000\u3000  下边中\r\n"
                    "页眉高度:\u3000\u3000  10毫米\r\n"
                    "页脚高度:\u3000\u3000  10毫米\r\n"
                    "页眉距顶边:\u3000  10毫米\r\n"
                    "页脚距底边:\u3000  10毫米\r\n"));
  // The full-width blanks are GBK A1A1.
  EXPECT_EQ(text.substr(9, 4), "\xA1\xA1\xA1\xA1");
}

TEST(PageFormatDescribe, UnusualPage) {
  PageFormat f = Unusual();
  std::string text;
  f.Describe(text);
  // The margins are printed as left, right, top, bottom, unlike their order in the record: 235,
  // 245, 240 and 250 become 23.5, 24.5, 24 and 25.
  EXPECT_EQ(text, G("逻辑纸张:\u3000\u3000  用户自定义(200毫米 X 300毫米) (横放)\r\n"
                    "纸张背景方式:  填充图像\r\n"
                    "左右上下边空:  23.5, 24.5, 24, 25毫米\r\n"
                    "奇偶页的左右边空互相对称.\r\n"
                    "有装订线.\r\n"
                    "装订位置:\u3000\u3000  顶边\r\n"
                    "不通栏折页.\r\n"
                    "页号位置:\u3000\u3000  下边奇右偶左\r\n"
                    "页眉高度:\u3000\u3000  11毫米\r\n"
                    "页脚高度:\u3000\u3000  12毫米\r\n"
                    "页眉距顶边:\u3000  13毫米\r\n"
                    "页脚距底边:\u3000  14毫米\r\n"
                    "有页眉线.\r\n"
                    "有页脚线.\r\n"));
}

// With orientation 1 the table is searched with the sides swapped. So 2969 x 2100 turned is found
// as A4, while 2100 x 2969 turned matches no row and is printed by its measurements.
TEST(PageFormatDescribe, FirstLineByPaper) {
  struct Case {
    int width, height, orientation;
    const char* line;
  } cases[] = {
      {2969, 2100, 1, "逻辑纸张:\u3000\u3000  A4 (210 x 297 毫米) (横放)\r\n"},
      {2100, 2969, 1, "逻辑纸张:\u3000\u3000  用户自定义(210毫米 X 296.9毫米) (横放)\r\n"},
      {2000, 3000, 0, "逻辑纸张:\u3000\u3000  用户自定义(200毫米 X 300毫米)\r\n"},
      {3680, 2600, 0, "逻辑纸张:\u3000\u3000  8开 (368 x 260 毫米)\r\n"},
      {2159, 2794, 0, "逻辑纸张:\u3000\u3000  窄行打印纸 (8 1/2 x 11 英寸)\r\n"},  // the first row of that size
      {0, 0, 0, "逻辑纸张:\u3000\u3000  用户自定义(0毫米 X 0毫米)\r\n"},           // the user row itself never matches
  };
  for (const Case& c : cases) {
    PageFormat f;
    f.m_paperWidth = c.width;
    f.m_paperHeight = c.height;
    f.m_orientation = c.orientation;
    std::string text;
    f.Describe(text);
    EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), G(c.line)) << c.width << "x" << c.height;
  }
}

TEST(PageFormatDescribe, FoldAndPageNumberNames) {
  // The last entry of each table is a value outside the known range. It must give an empty name
  // and still keep the line, without reading past the end of the name list.
  const char* folds[] = {"自动折页.", "通栏折页.", "不通栏折页.", ""};
  for (int mode = 0; mode < 4; ++mode) {
    PageFormat f;
    f.m_folding = 1;
    f.m_foldMode = mode;
    std::string text;
    f.Describe(text);
    EXPECT_NE(text.find(G("\r\n") + G(folds[mode]) + "\r\n" + G("页号位置")), std::string::npos) << mode;
  }
  const char* positions[] = {"无页号", "上边左", "上边中",       "上边右",       "下边左",
                             "下边中", "下边右", "上边奇右偶左", "下边奇右偶左", ""};
  for (int p = 0; p < 10; ++p) {
    PageFormat f;
    f.m_pageNumberPosition = p;
    std::string text;
    f.Describe(text);
    EXPECT_NE(text.find(G("页号位置:\u3000\u3000  ") + G(positions[p]) + "\r\n"), std::string::npos) << p;
  }
  PageFormat f;
  // A nonzero binding width counts as a binding line, even a negative one, and negative lengths
  // keep their sign and decimal: -15 prints as -1.5.
  f.m_bindingWidth = -1;
  f.m_leftMargin = -15;
  std::string text;
  f.Describe(text);
  EXPECT_NE(text.find(G("有装订线.\r\n装订位置:\u3000\u3000  左边\r\n")), std::string::npos);
  EXPECT_NE(text.find(G("左右上下边空:  -1.5, 23")), std::string::npos);
}

// ---- line styles ----

TEST(LineStyleMeasure, ThicknessByType) {
  // At 3 pt: L = 11, H = 5 (1.5 pt), M = 4 (1 pt), T = 2 (0.5 pt) tenths of a mm.
  const int expected[] = {0, 11, 33, 55, 15, 15, 19, 21, 21, 31, 17, 17, 30, 19, 19, 11};
  for (int type = 0; type <= 15; ++type) {
    LineStyle s{0, 3.0, type};
    EXPECT_EQ(s.GetThickness(), expected[type]) << type;
    EXPECT_EQ(s.GetBorderSpace(), expected[type] ? expected[type] + 18 : 0) << type;
  }
}

TEST(LineStyleMeasure, ThinAndMissingWidths) {
  // Positive widths below half a point are measured as half a point. That rounds to 2 tenths of a
  // millimetre, and type 2 takes three such parts, giving 6.
  EXPECT_EQ((LineStyle{0, 0.2, 2}.GetThickness()), (LineStyle{0, 0.5, 2}.GetThickness()));
  EXPECT_EQ((LineStyle{0, 0.5, 2}.GetThickness()), 6);
  for (double w : {0.0, -1.0}) {
    LineStyle s{0, w, 3};
    EXPECT_EQ(s.GetThickness(), 0);
    EXPECT_EQ(s.GetBorderSpace(), 0);
  }
  LineStyle cleared{0xFF, 2.0, 4};
  cleared.Clear();
  EXPECT_EQ(cleared.IsEqual(LineStyle{}), 1);
}

TEST(LineStyleMeasure, AbsurdWidthsFromDamagedFilesStayInRange) {
  // Larger widths must give the same thickness as 10000 points. Without such a limit, converting
  // them to int would overflow.
  const int widest = LineStyle{0, 10000.0, 3}.GetThickness();
  EXPECT_GT(widest, 0);
  for (double w : {1e12, 1e308, std::numeric_limits<double>::infinity()}) {
    for (int type = 1; type <= 14; ++type) EXPECT_GE((LineStyle{0, w, type}.GetThickness()), 0) << w << " " << type;
    EXPECT_EQ((LineStyle{0, w, 3}.GetThickness()), widest);
  }
  // NaN fails every ordered comparison, so a plain upper and lower limit would let it through; it
  // has to end up as no line at all.
  EXPECT_EQ((LineStyle{0, std::numeric_limits<double>::quiet_NaN(), 3}.GetThickness()), 0);
}

TEST(LineStyleMeasure, WidthChoices) {
  struct Case {
    int type, defaultWidth;
    std::vector<int> values;
  } cases[] = {
      {1, 50, {50, 75, 100, 150, 225, 300, 450, 600}},
      {2, 50, {50, 75, 100, 150, 225, 300}},
      {3, 50, {50, 75, 100, 150, 225, 300}},
      {4, 300, {150, 225, 300, 450, 600}},
      {6, 300, {150, 225, 300, 450, 600}},
      {9, 300, {50, 75, 100, 150, 225, 300, 450}},
      {12, 300, {50, 75, 100, 150, 225, 300, 450, 600}},
      {13, 300, {75, 100, 150, 225, 300, 450, 600}},
      {14, 300, {75, 100, 150, 225, 300, 450, 600}},
  };
  for (const Case& c : cases) {
    std::array<int, 8> values{};
    int defaultWidth = -1;
    int count = LineStyle{0, 1, c.type}.GetWidthChoices(defaultWidth, values);
    // Only the first count entries are filled in, so the rest of the array is left out of the
    // comparison.
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + count), c.values) << c.type;
    EXPECT_EQ(defaultWidth, c.defaultWidth) << c.type;
  }
  std::array<int, 8> values{};
  int defaultWidth = -1;
  EXPECT_EQ((LineStyle{}.GetWidthChoices(defaultWidth, values)), 0);
}

TEST(LineStyleStored, TwentyFourBytes) {
  LineStyle s{0x00332211, 0.75, 9};
  std::array<std::uint8_t, 24> b{};
  // Filling with 0xEE first proves that the zeros found later were written by StoreBytes and not
  // left over.
  b.fill(0xEE);
  s.StoreBytes(b);
  EXPECT_EQ(b[0], 0x11);
  EXPECT_EQ(b[2], 0x33);
  EXPECT_EQ(b[4], 0);  // reserved written as zeros
  double w;
  std::memcpy(&w, b.data() + 8, 8);
  EXPECT_EQ(w, 0.75);
  EXPECT_EQ(b[16], 9);
  b[4] = b[21] = 0x5A;  // reserved bytes are ignored when read
  LineStyle back;
  back.LoadBytes(b);
  EXPECT_EQ(back.IsEqual(s), 1);
}

// Draws a line style into a white image at one logical unit a pixel and
// gives the colour of column 10 of each row.
std::vector<QRgb> DrawColumn(const LineStyle& style, int rows = 60) {
  efadtest::EnsureQtApp();
  QImage image(40, rows, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter lives in an inner block so that painting has ended before the pixels are read.
    QPainter painter(&image);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(image, false));
    style.Draw(dc, 0, 3, 30, 2);
  }
  std::vector<QRgb> column;
  for (int y = 0; y < rows; ++y) column.push_back(image.pixel(10, y) & 0xFFFFFF);
  return column;
}

TEST(LineStyleDraw, BandsAndGapsFromTheTop) {
  // Type 2 at 3 pt: band 11, gap 11, band 11, starting at y + dy = 5.
  auto column = DrawColumn(LineStyle{0x0000FF /* red */, 3.0, 2});
  for (int y = 0; y < 60; ++y) {
    const bool inBand = (y >= 5 && y < 16) || (y >= 27 && y < 38);
    EXPECT_EQ(column[static_cast<std::size_t>(y)], inBand ? 0xFF0000u : 0xFFFFFFu) << y;
  }
  EXPECT_EQ(DrawColumn(LineStyle{0, 3.0, 2}, 60)[40], 0xFFFFFFu);  // right of x2 nothing is drawn
}

TEST(LineStyleDraw, GreyBandWithStripes) {
  // Type 13 at 3 pt: grey 19 high; silver at T = 2, black at L + 2T = 15, each 2 high.
  auto column = DrawColumn(LineStyle{0x0000FF, 3.0, 13});
  EXPECT_EQ(column[4], 0xFFFFFFu);
  EXPECT_EQ(column[5], 0x808080u);
  EXPECT_EQ(column[7], 0xC0C0C0u);
  EXPECT_EQ(column[8], 0xC0C0C0u);
  EXPECT_EQ(column[9], 0x808080u);
  EXPECT_EQ(column[20], 0x000000u);
  EXPECT_EQ(column[21], 0x000000u);
  EXPECT_EQ(column[23], 0x808080u);
  EXPECT_EQ(column[24], 0xFFFFFFu);
  auto swapped = DrawColumn(LineStyle{0x0000FF, 3.0, 14});
  EXPECT_EQ(swapped[7], 0x000000u);
  EXPECT_EQ(swapped[20], 0xC0C0C0u);
}

TEST(LineStyleDraw, HugeLineAtTheEndOfTheRangeIsCut) {
  efadtest::EnsureQtApp();
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(image, false));
  for (int type : {3, 12, 13}) {
    // Only ten units remain below the top edge, so adding the thickness would overflow; the bottom
    // edge has to be cut to the range.
    LineStyle{0, 1e300, type}.Draw(dc, 0, INT32_MAX - 10, 10, 0);
    LineStyle{0, 1e300, type}.Draw(dc, 0, -5, 10, 0);
  }
  EXPECT_NE(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);  // the lines at -5 cover the image
}

TEST(LineStyleDraw, OffsetPastTheEndOfTheRangeDrawsNothingVisible) {
  efadtest::EnsureQtApp();
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    platform::QtDeviceContext dc(painter, platform::QtDeviceContext::CapsOf(image, false));
    // Here the sum of position and offset itself does not fit in an int, in one direction and then
    // in the other. Neither line may wrap round into the image.
    LineStyle{0, 3.0, 2}.Draw(dc, 0, INT32_MAX - 5, 10, 100);
    LineStyle{0, 3.0, 13}.Draw(dc, 0, INT32_MIN + 5, 10, -100);
  }
  for (int y = 0; y < 20; ++y) ASSERT_EQ(image.pixel(5, y) & 0xFFFFFF, 0xFFFFFFu) << y;
}

TEST(LineStyleDraw, NothingWithoutTypeOrWidth) {
  // Type 15 does have a thickness when measured, yet drawing it leaves the image untouched.
  for (const LineStyle& s : {LineStyle{0, 0.0, 1}, LineStyle{0, 2.0, 0}, LineStyle{0, 2.0, 15}}) {
    for (QRgb c : DrawColumn(s)) ASSERT_EQ(c, 0xFFFFFFu);
  }
}

}  // namespace
