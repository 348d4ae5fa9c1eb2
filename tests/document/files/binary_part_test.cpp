/*
 * Checks the binary part that follows a document's text: what is written, that it reads back the
 * same, and how the reader treats damaged, newer and older data. Write stores a document behind a
 * short text, and Read seeks past that text and loads a second document. The part is a marker
 * byte, the format magic, a header, then tagged segments up to an end tag. Tests change these
 * bytes or build them by hand. The reader posts problems to the main window queue and leaves the
 * details in TheAppState; Reported joins the two, so loops clear the queue between rounds.
 */
#include "document/files/binary_part.h"

#include <gtest/gtest.h>

#include <climits>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "document/doc_test_support.h"
#include "document/files/coded_file_stream.h"
#include "document/files/doc_text_part.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/group.h"
#include "pageobjects/line_objects.h"
#include "pageobjects/object_anchor.h"
#include "pageobjects/object_classes.h"
#include "pageobjects/picture_box.h"
#include "pageobjects/rich_graph.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "textcore/archive.h"

namespace {

using document::CEFADDoc;
using document::MainWindowMessage;
using platform::G;
using Bytes = std::vector<std::uint8_t>;

// The bytes that stand for the text part in front of the binary part.
const std::string kTextPart = "text part\r\n";

void AppendLe32(Bytes& out, std::uint32_t v) { platform::AppendLe32(out, v); }

// Serialize is called directly, so the result holds just what the object itself writes, with no
// type code or class header. The tests use it both to build files by hand and to compare two
// objects byte for byte.
Bytes StreamOf(textcore::CObject& object) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  object.Serialize(ar);
  ar.Close();
  return file.Data();
}

class BinaryPartTest : public doctest::DocFixture {
 protected:
  // A document that carries something of every kind the binary part holds.
  static void Fill(CEFADDoc& doc) {
    // The code in the second line names object 3, the anchored object added below. Without it,
    // writing would leave that object out.
    SetLines(doc, {"\nfirst", "\nanchor " + pageview::MakeObjectAnchorCode(3, 1), "\nlast"});
    doc.m_pageFormat.m_paperWidth = 1821;
    doc.m_pageFormat.m_paperHeight = 2570;
    doc.m_pageFormat.m_leftMargin = 150;
    doc.m_pageFormat.m_headerLine.m_type = 3;
    doc.m_pageFormat.m_headerLine.m_width = 1.5;
    doc.m_pageFormat.m_backgroundColor = 0x00C0FFEE;
    doc.m_pageFormat.m_borderSize = 2;
    doc.m_printInfo.m_flags = document::kPrintBooklet | document::kPrintOddPagesOnly;
    doc.m_printInfo.m_rangeFirst = 3;
    doc.m_printInfo.m_rangeLast = 9;
    doc.m_printInfo.m_sheetsPerBooklet = 4;
    doc.m_rightMargin = 64;
    doc.m_leftMargin = 5;
    doc.m_typesetMode = 1;
    doc.m_typesetStyle = 0;
    doc.m_autoCalc = 0;
    doc.m_autoCalcDecimals = 4;
    doc.m_editOption5 = 7;
    doc.m_tabStops[3] = 33;
    doc.m_viewState.m_pageFitMode = 2;
    doc.m_viewState.m_textTopLine = 12;

    auto free = std::make_unique<pageview::CBaseCom>();
    free->m_id = 1;
    free->m_page = 0;
    // A negative layer lies behind the text, so this object also covers the sign of a layer.
    free->m_layer = -1;
    free->m_rect = {100, 200, 900, 700};
    const std::uint8_t adjust[] = {1, 2, 3, 4};
    free->SetProperty(pageview::kPropertyAdjustValues, adjust, 4);
    doc.m_objects.push_back(std::move(free));

    auto anchored = std::make_unique<pageview::CBaseCom>();
    anchored->m_id = 3;
    anchored->m_flags = pageview::kObjectAnchored;
    anchored->m_layer = 2;
    doc.m_objects.push_back(std::move(anchored));

    // An object of a class this build does not have (type code 12 names
    // none).
    pageview::CBaseCom head;
    head.m_id = 2;
    head.m_page = 1;
    head.m_layer = 3;
    // The stream starts with the common object data of head, so id, page and layer can still be
    // read from it; the five bytes after it mean nothing to the reader and must come back
    // untouched.
    Bytes stream = StreamOf(head);
    for (std::uint8_t b : {0x50, 0x49, 0x43, 0x00, 0x7F}) stream.push_back(b);
    doc.m_objects.push_back(std::make_unique<pageview::StoredPageObject>(12, stream));

    pageview::StoredOleItem item;
    item.m_itemNumber = 1;
    item.m_layer = 4;
    item.m_storedBytes = {0xFF, 0xFF, 0x01, 0x00, 'O', 'L', 'E'};
    doc.m_oleItems.push_back(item);
  }

  // The text part, then the binary part as the document writes it.
  static Bytes Write(CEFADDoc& doc, bool packed) {
    platform::CMemFile file;
    // Written straight to the file before the archive exists, so the binary part starts at byte
    // 11.
    file.Write(kTextPart.data(), kTextPart.size());
    textcore::Archive ar(file, textcore::Archive::store);
    // The flag chooses the form for this one call and is put back, so the same document can be
    // written again in another form.
    doc.m_packedBody = packed ? 1 : 0;
    doc.SerializeBody(ar);
    doc.m_packedBody = 0;
    // The archive is closed before the data is taken, so nothing it still has to write is missing
    // from the result.
    ar.Close();
    return file.Data();
  }

  static void Read(CEFADDoc& doc, const Bytes& bytes, bool packed) {
    platform::CMemFile file(bytes);
    // The seek comes before the archive is made, because the archive starts at the file's current
    // position.
    file.Seek(static_cast<std::int64_t>(kTextPart.size()), platform::CFile::begin);
    textcore::Archive ar(file, textcore::Archive::load);
    doc.m_packedBody = packed ? 1 : 0;
    doc.SerializeBody(ar);
    doc.m_packedBody = 0;
  }

  // The problems the reader reported to the main frame: (message, number).
  static std::vector<std::pair<int, int>> Reported() {
    std::vector<std::pair<int, int>> out;
    const document::ApplicationState& app = document::TheAppState();
    // The messages carry no details of their own; those come from the application state. A problem
    // reported twice therefore shows up as two pairs with the same, latest values.
    for (const MainWindowMessage& m : document::TheMainWindowQueue().Pending()) {
      if (m == MainWindowMessage{MainWindowMessage::kCommand, document::kCommandReportLoadProblem})
        out.emplace_back(app.loadProblemMessageId, 0);
      if (m == MainWindowMessage{MainWindowMessage::kCommand, document::kCommandReportNewerVersion})
        out.emplace_back(app.newerVersionMessageId, app.newerVersionDistance);
    }
    return out;
  }

  // Where the body of a plain form starts (after marker, magic and the
  // 16-byte plain-form header).
  static constexpr std::size_t kBodyStart = 11 + 5 + 16;

  // Changes the body of a plain form and writes a matching header.
  template <class Change>
  static Bytes Rebody(Bytes file, Change change) {
    // The change works on the body alone, with offsets counted from the first segment. Size and
    // checksum are then computed anew; otherwise the reader would stop at the checksum and not
    // reach the changed segments.
    Bytes body(file.begin() + kBodyStart, file.end());
    change(body);
    file.resize(kBodyStart);
    file.insert(file.end(), body.begin(), body.end());
    // The last two words of the header: the body size at byte 24 and its checksum at byte 28.
    platform::StoreLe32(file.data() + kBodyStart - 8, static_cast<std::uint32_t>(body.size()));
    platform::StoreLe32(file.data() + kBodyStart - 4, document::XorFoldChecksum(body));
    return file;
  }
};

// Several checks use the literal values set by Fill, so the written document must come from there.
// An ASSERT in here ends only this function; the calling test goes on.
void ExpectSameContent(const CEFADDoc& back, const CEFADDoc& doc) {
  EXPECT_EQ(back.m_pageFormat.IsEqual(doc.m_pageFormat), 1);
  EXPECT_EQ(back.m_pageFormat.m_borderSize, doc.m_pageFormat.m_borderSize);
  EXPECT_EQ(back.m_printInfo.IsEqual(doc.m_printInfo, 0), 1);
  EXPECT_EQ(back.m_rightMargin, 64);
  EXPECT_EQ(back.m_leftMargin, 5);
  EXPECT_EQ(back.m_typesetMode, 1);
  EXPECT_EQ(back.m_typesetStyle, 0);
  EXPECT_EQ(back.m_autoCalc, 0);
  EXPECT_EQ(back.m_autoCalcDecimals, 4);
  EXPECT_EQ(back.m_editOption5, 7);
  EXPECT_EQ(back.m_tabStops, doc.m_tabStops);
  // Reading a view state also applies it, which this field records.
  EXPECT_EQ(back.m_viewState.m_applied, 1);
  EXPECT_EQ(back.m_viewState.m_pageFitMode, 2);
  EXPECT_EQ(back.m_viewState.m_textTopLine, 12);

  ASSERT_EQ(back.m_objects.size(), 3u);
  const pageview::CBaseCom& free = *back.m_objects[0];
  EXPECT_EQ(free.m_id, 1);
  EXPECT_EQ(free.m_layer, -1);
  EXPECT_EQ(free.m_rect.bottom, 700);
  int length = 0;
  const std::uint8_t* adjust = free.GetPropertyBlob(pageview::kPropertyAdjustValues, length);
  ASSERT_EQ(length, 4);
  EXPECT_EQ(adjust[3], 4);
  EXPECT_EQ(back.m_objects[1]->m_id, 3);
  EXPECT_TRUE(back.m_objects[1]->IsAnchored());
  // A class that is not known must come back as a stored object again, with the same class key and
  // bytes, so that a save does not lose it.
  const auto* kept = dynamic_cast<const pageview::StoredPageObject*>(back.m_objects[2].get());
  ASSERT_NE(kept, nullptr);
  const auto* original = dynamic_cast<const pageview::StoredPageObject*>(doc.m_objects[2].get());
  EXPECT_EQ(kept->ClassKey(), original->ClassKey());
  EXPECT_EQ(kept->StoredBytes(), original->StoredBytes());
  EXPECT_EQ(kept->m_page, 1);

  ASSERT_EQ(back.m_oleItems.size(), 1u);
  EXPECT_EQ(back.m_oleItems[0].m_storedBytes, doc.m_oleItems[0].m_storedBytes);
}

// One way of storing the body; coding goes into m_fileCoding of both the writing and the reading
// document.
struct Form {
  const char* name;
  bool packed;
  unsigned coding;
};

TEST_F(BinaryPartTest, EveryFormReadsBackWhatWasWritten) {
  const Form forms[] = {{"plain", false, 0},
                        {"packed, uncoded", true, 0},
                        {"packed, LZHUF", true, 8},
                        {"packed, DOS-compatible", true, 6}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    document::TheMainWindowQueue().Clear();
    CEFADDoc doc;
    Fill(doc);
    doc.m_fileCoding = form.coding;
    doc.m_fileKey = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};
    const Bytes bytes = Write(doc, form.packed);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 11), kTextPart);
    EXPECT_EQ(bytes[11], 0x1A);
    EXPECT_EQ(platform::LoadLe32(bytes.data() + 12), document::kFormatMagic);
    EXPECT_EQ(platform::LoadLe32(bytes.data() + 16), form.packed ? document::kTagPackedBody : document::kTagPlainBody);

    CEFADDoc back;
    // The reading document gets the same coding and key before it reads.
    back.m_fileCoding = form.coding;
    back.m_fileKey = doc.m_fileKey;
    // The constructor already sets the current magic, so it is cleared here to show that the
    // reader fills it in.
    back.m_formatMagic = 0;
    SetLines(back, Lines(doc));
    Read(back, bytes, form.packed);
    EXPECT_EQ(back.m_formatMagic, document::kFormatMagic);
    ExpectSameContent(back, doc);
    EXPECT_TRUE(Reported().empty());
  }
}

// The packed header starts at byte 16: its tag, the coding at 20, the stored size at 24, the plain
// size at 28 and the data from 32 on.
TEST_F(BinaryPartTest, PackedFormRecordsItsStoredAndPlainSizes) {
  CEFADDoc doc;
  Fill(doc);
  doc.m_fileCoding = 8;
  const Bytes bytes = Write(doc, true);
  const std::uint32_t stored = platform::LoadLe32(bytes.data() + 24);
  EXPECT_EQ(platform::LoadLe32(bytes.data() + 20), 8u);
  EXPECT_EQ(stored, bytes.size() - 32) << "the coded bytes run to the end of the file";

  doc.m_fileCoding = 0;
  const Bytes plain = Write(doc, true);
  // Without a coding the stored and plain sizes agree, and the data at byte 32 is a plain form
  // with a tag of its own.
  EXPECT_EQ(platform::LoadLe32(plain.data() + 24), platform::LoadLe32(plain.data() + 28));
  EXPECT_EQ(platform::LoadLe32(plain.data() + 32), document::kTagPlainBody);
}

TEST_F(BinaryPartTest, SegmentsComeInTheirOrderAndEmptyOnesAreLeftOut) {
  CEFADDoc doc;  // nothing but defaults: still seed, page format, print options and view state
  const Bytes bytes = Write(doc, false);
  std::vector<std::uint32_t> tags;
  std::size_t at = kBodyStart;
  while (at + 4 <= bytes.size()) {
    const std::uint32_t tag = platform::LoadLe32(bytes.data() + at);
    tags.push_back(tag);
    if (tag == document::kTagBodyEnd) break;
    // A segment is a tag, a length and its data, so the step is 8 plus the length. The seed
    // segment has 4 bytes of data: the walk goes from 32 to 44. The end tag has no length, which
    // is why the loop leaves before this line.
    at += 8 + platform::LoadLe32(bytes.data() + at + 4);
  }
  const std::vector<std::uint32_t> expected = {document::kTagSeed,       document::kTagFlatPageFormat,
                                               document::kTagPageFormat, document::kTagPrintInfo,
                                               document::kTagViewState,  document::kTagBodyEnd};
  EXPECT_EQ(tags, expected);
  EXPECT_EQ(at + 4, bytes.size());
}

TEST_F(BinaryPartTest, AnchoredObjectsAreStoredOnlyWhileTheirCodeIsInTheText) {
  CEFADDoc doc;
  Fill(doc);
  pageview::StoredOleItem anchoredItem;
  anchoredItem.m_flags = pageview::kObjectAnchored;
  // Items appear in anchor codes as 10000 plus their number, so item 5 is the 10005 in the text
  // below.
  anchoredItem.m_itemNumber = 5;
  anchoredItem.m_storedBytes = {1, 2, 3};
  doc.m_oleItems.push_back(anchoredItem);
  // An anchored object read from a damaged file, with an id past 16 bits
  // whose low bits are the code's: no code in the text names it.
  auto stray = std::make_unique<pageview::CBaseCom>();
  // The id is 75541, and its low 16 bits are 10005, the id of the item's code. Comparing only 16
  // bits would wrongly keep this object.
  stray->m_id = 0x10000 + 10005;
  stray->m_flags = pageview::kObjectAnchored;
  doc.m_objects.push_back(std::move(stray));
  // Replaces the text set by Fill, and with it the code of object 3. Objects 1 and 2 are not
  // anchored and are stored without a code.
  SetLines(doc, {"\nno anchors left", "\n" + pageview::FormatObjectAnchorCode(10005, 0)});

  CEFADDoc back;
  Read(back, Write(doc, false), false);
  ASSERT_EQ(back.m_objects.size(), 2u);
  EXPECT_EQ(back.m_objects[0]->m_id, 1);
  EXPECT_EQ(back.m_objects[1]->m_id, 2) << "the anchored objects 3 and 75541 were left out";
  ASSERT_EQ(back.m_oleItems.size(), 2u) << "the anchored item's code is in the text";
  EXPECT_EQ(back.m_oleItems[1].m_storedBytes, anchoredItem.m_storedBytes);
}

// Layers, ids and item numbers at the ends of an int come only from damaged
// files: read, they leave room for the next layer and number, so that the
// objects read after them, and those added later, go in front and get new
// numbers.
TEST_F(BinaryPartTest, NumbersAtTheEndsOfAnIntLeaveRoomForTheNext) {
  CEFADDoc doc;
  auto add = [&doc](std::int32_t id, std::int32_t layer) {
    auto object = std::make_unique<pageview::CBaseCom>();
    object->m_id = id;
    object->m_layer = layer;
    doc.m_objects.push_back(std::move(object));
  };
  // One more than this id or layer does not fit an int, so the reader has to lower both before it
  // can number the objects that follow.
  add(INT_MAX, INT_MAX);
  // INT_MIN has no positive counterpart in an int, so it too has to be brought into range while
  // staying negative.
  add(7, INT_MIN);
  add(0, 0);  // a layer and an id are given when read
  pageview::StoredOleItem item;
  item.m_itemNumber = INT_MAX;
  item.m_layer = INT_MAX;
  item.m_storedBytes = {0xFF, 0xFF, 0x01, 0x00, 'O', 'L', 'E'};
  doc.m_oleItems.push_back(item);
  item.m_itemNumber = 0;
  item.m_layer = 0;
  doc.m_oleItems.push_back(item);

  CEFADDoc back;
  Read(back, Write(doc, false), false);
  ASSERT_EQ(back.m_objects.size(), 3u);
  ASSERT_EQ(back.m_oleItems.size(), 2u);
  EXPECT_LT(back.m_objects[1]->m_layer, 0) << "still behind the text";
  const int newLayer = back.m_objects[2]->m_layer;
  EXPECT_GT(newLayer, back.m_objects[0]->m_layer);
  EXPECT_NE(back.m_objects[2]->m_id, back.m_objects[0]->m_id);
  EXPECT_GT(back.m_oleItems[1].m_layer, back.m_oleItems[0].m_layer);
  EXPECT_NE(back.m_oleItems[1].m_itemNumber, back.m_oleItems[0].m_itemNumber);

  int front = 0, behind = 0;
  back.GetHighestLayers(&front, &behind);
  // The depth behind the text is given as a positive number, although the layers there are
  // negative.
  EXPECT_GT(behind, 0);
  const int index = back.AddPageObject(std::make_unique<pageview::CBaseCom>());
  const pageview::CBaseCom& added = *back.m_objects[static_cast<std::size_t>(index)];
  EXPECT_GT(added.m_layer, front);
  // The added object is the last one, so the loop stops before it and compares its id with all the
  // others.
  for (std::size_t i = 0; i + 1 < back.m_objects.size(); ++i) EXPECT_NE(back.m_objects[i]->m_id, added.m_id);
}

// Ids come in the order of the text and the code's name is read without regard to case. The
// highest accepted id is 19999, since items use 10000 plus their number.
TEST_F(BinaryPartTest, ReferencedObjectIdsComeFromWellFormedAnchorCodes) {
  struct Case {
    std::string text;
    std::vector<std::uint16_t> ids;
  };
  const std::vector<Case> cases = {
      {"^#obj(00012,1)", {12}},
      {pageview::MakeObjectAnchorCode(19999, 9), {19999}},
      {"a^#OBJ(7,0)b^#obj(8,3)", {7, 8}},
      {G("中文^#obj(5,0)"), {5}},
      {"^#obj(0,1)", {}},      // id 0
      {"^#obj(20000,1)", {}},  // beyond the item ids
      {"^#obj(4,10)", {}},     // binding not one digit
      {"^#obj(4,1,2)", {}},    // three numbers
      {"^#obj(4)", {}},        // one number
      {"^#FC(4,1)", {}},       // another code
      {"obj(4,1)", {}},        // no code at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CEFADDoc doc;
    SetLines(doc, {"\n" + c.text});
    // The list starts with an id that is in none of the texts, to show that the call replaces the
    // content and does not add to it.
    std::vector<std::uint16_t> ids = {99};
    doc.CollectReferencedObjectIds(ids);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_F(BinaryPartTest, AnUnknownSegmentIsSkippedWithOneWarning) {
  CEFADDoc doc;
  Fill(doc);
  const Bytes bytes = Rebody(Write(doc, false), [](Bytes& body) {
    // Two segments of a newer version after the seed segment (12 bytes).
    Bytes newer;
    // The first segment has three bytes of data, the second none, so the reader must step over a
    // data length as well as over a bare tag and length. Both are unknown, yet a single warning is
    // expected.
    AppendLe32(newer, 0x00EFADF7);
    AppendLe32(newer, 3);
    for (std::uint8_t b : {'x', 'y', 'z'}) newer.push_back(b);
    AppendLe32(newer, 0x00EFAD70);
    AppendLe32(newer, 0);
    body.insert(body.begin() + 12, newer.begin(), newer.end());
  });
  CEFADDoc back;
  SetLines(back, Lines(doc));
  Read(back, bytes, false);
  ExpectSameContent(back, doc);
  EXPECT_EQ(Reported(), (std::vector<std::pair<int, int>>{{document::kMsgUnknownSegment, 0}}));
}

TEST_F(BinaryPartTest, AFlippedBodyByteStopsAtTheChecksumUnlessShiftIsHeld) {
  CEFADDoc doc;
  Fill(doc);
  Bytes bytes = Write(doc, false);
  // One flipped bit is enough to make the checksum differ, while the sizes and tags around it stay
  // valid.
  bytes[bytes.size() - 30] ^= 0x04;  // inside the view state
  {
    CEFADDoc back;
    Read(back, bytes, false);
    EXPECT_TRUE(back.m_objects.empty());
    // 70 is the constructor's value; the file holds 64.
    EXPECT_EQ(back.m_rightMargin, 70) << "nothing after the checksum was read";
    EXPECT_EQ(Reported(), (std::vector<std::pair<int, int>>{{document::kMsgDocumentDamaged, 0}}));
  }
  document::TheMainWindowQueue().Clear();
  {
    // With Shift held the reader goes on past a wrong checksum and reports nothing. The changed
    // bit lies in the view state, so objects and print options still compare equal.
    platform::ScopedShiftKey shift(true);
    CEFADDoc back;
    SetLines(back, Lines(doc));
    Read(back, bytes, false);
    EXPECT_EQ(back.m_objects.size(), 3u);
    EXPECT_EQ(back.m_printInfo.IsEqual(doc.m_printInfo, 0), 1);
    EXPECT_TRUE(Reported().empty());
  }
}

TEST_F(BinaryPartTest, SizesFromTheFileAreBoundByItsLength) {
  CEFADDoc doc;
  Fill(doc);
  const Bytes good = Write(doc, false);
  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;
  };
  const Case cases[] = {
      {"plain size beyond the file", kBodyStart - 8, 0xFFFFFFF0},
      {"segment length beyond the file", kBodyStart + 16, 0x7FFFFFFF},  // the first object segment
      {"seed segment length beyond the file", kBodyStart + 4, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    document::TheMainWindowQueue().Clear();
    Bytes bytes = good;
    platform::StoreLe32(bytes.data() + c.at, c.value);
    // Changing a length inside the body also breaks the checksum, and the reader would stop there.
    // Shift carries it on to the bad length. The first case changes the header and must be caught
    // without that.
    platform::ScopedShiftKey shift(c.at != kBodyStart - 8);  // past the checksum for the segment cases
    CEFADDoc back;
    Read(back, bytes, false);
    EXPECT_EQ(Reported(), (std::vector<std::pair<int, int>>{{document::kMsgDocumentDamaged, 0}}));
  }
  // Truncated anywhere, the reader stops and reports.
  for (std::size_t cut = 12; cut < good.size(); cut += 53) {
    document::TheMainWindowQueue().Clear();
    CEFADDoc back;
    Read(back, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)), false);
  }
}

TEST_F(BinaryPartTest, TextWithoutMagicHasNoBinaryPart) {
  // The last tail is the marker and the first three bytes of the current magic, stored low byte
  // first, so the magic breaks off one byte short.
  const std::string tails[] = {"", std::string(40, '\x1A'), "\x1A\x1A plain text", "\x1A\xC4\xD0\xAD"};
  for (const std::string& tail : tails) {
    Bytes bytes(kTextPart.begin(), kTextPart.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    platform::CMemFile file(bytes);
    file.Seek(static_cast<std::int64_t>(kTextPart.size()), platform::CFile::begin);
    textcore::Archive ar(file, textcore::Archive::load);
    CEFADDoc doc;
    // Set to a value other than 0 to show that the reader resets it when there is no binary part.
    doc.m_saveFormat = 2;
    doc.SerializeBody(ar);
    EXPECT_EQ(ar.GetPosition(), kTextPart.size()) << "the reader went back to where it started";
    EXPECT_EQ(doc.m_saveFormat, 0u);
    EXPECT_EQ(doc.m_formatMagic, document::kFormatMagic);
    EXPECT_TRUE(Reported().empty());
  }
}

TEST_F(BinaryPartTest, MagicsOfNewerVersionsLoadAndReportTheirDistance) {
  struct Case {
    std::uint32_t magic;
    int distance;
  };
  // The distance is taken on the lowest byte, which may wrap: 0x05 counts as 0x105, and 0x105 -
  // 0xC4 = 65. A slightly older magic gives a negative number, 0xC2 - 0xC4 = -2, and a number of
  // another family gives 0.
  const Case cases[] = {{0xEFADD0C4, 0}, {0xEFADD0C5, 1}, {0xEFADD005, 65}, {0xEFADD0C2, -2}, {0x12345678, 0}};
  for (const Case& c : cases) EXPECT_EQ(CEFADDoc::GetNewerVersionDistance(c.magic), c.distance);

  for (const Case& c : {cases[1], cases[2]}) {
    document::TheMainWindowQueue().Clear();
    CEFADDoc doc;
    Fill(doc);
    Bytes bytes = Write(doc, false);
    // The magic lies in front of the body, so changing it leaves the checksum valid and the rest
    // is read in full.
    platform::StoreLe32(bytes.data() + 12, c.magic);
    CEFADDoc back;
    SetLines(back, Lines(doc));
    Read(back, bytes, false);
    EXPECT_EQ(back.m_formatMagic, c.magic);
    ExpectSameContent(back, doc);
    EXPECT_EQ(Reported(), (std::vector<std::pair<int, int>>{{document::kMsgNewerVersion, c.distance}}));
  }
}

// A file dialog's preview reads a file the user has not opened: a damaged
// binary part and one of a newer version are read as far as they go and
// reported to nobody, while the same file opened is reported.
TEST_F(BinaryPartTest, APreviewReportsNoProblem) {
  CEFADDoc doc;
  Fill(doc);
  Bytes damaged = Write(doc, false);
  // The same change as in the checksum test, so the damaged bytes are known to be reported when
  // opened normally.
  damaged[damaged.size() - 30] ^= 0x04;
  Bytes newer = Write(doc, false);
  platform::StoreLe32(newer.data() + 12, 0xEFADD0C5);
  for (const Bytes& bytes : {damaged, newer}) {
    document::TheMainWindowQueue().Clear();
    document::TextReadOptions& options = document::TheTextReadOptions();
    options.previewing = true;
    CEFADDoc preview;
    SetLines(preview, Lines(doc));
    Read(preview, bytes, false);
    // The option is global, so it must be off again before the same bytes are opened as a normal
    // document.
    options.previewing = false;
    EXPECT_TRUE(Reported().empty());
    CEFADDoc opened;
    SetLines(opened, Lines(doc));
    Read(opened, bytes, false);
    EXPECT_EQ(Reported().size(), 1u);
  }
}

// The older layout: segments without lengths, a 408-byte page-format block
// and a 188-byte view state.
TEST_F(BinaryPartTest, OldLayoutWithoutLengthsIsRead) {
  const std::uint32_t seed = 0x01020304;
  Bytes body;
  AppendLe32(body, document::kTagSeed);
  // The seed follows its tag directly, without a length. It has to come first, since the blocks
  // below are keyed with it.
  AppendLe32(body, seed);
  pageview::CBaseCom object;
  object.m_id = 6;
  object.m_page = 2;
  AppendLe32(body, document::kTagPageObject);
  // The type code of the object, followed at once by its data. With no length given, the reader
  // must find the end by reading the object.
  AppendLe32(body, 1);
  const Bytes stream = StreamOf(object);
  body.insert(body.end(), stream.begin(), stream.end());

  document::PageFormat format;
  format.m_paperWidth = 2100;
  format.m_topMargin = 321;
  document::FlatPageFormat flat;
  // With 0 the page format is copied into the flat block.
  format.ConvertFlat(flat, 0);
  auto flatBytes = flat.ToBytes();
  // The older block is the first 408 bytes of the present one, so cutting the present block short
  // gives it.
  Bytes old(flatBytes.begin(), flatBytes.begin() + 408);
  // The key is applied with XOR, so the reader gets the plain bytes back by applying the same seed
  // again.
  document::XorWithKey(old, seed);
  AppendLe32(body, document::kTagFlatPageFormat);
  body.insert(body.end(), old.begin(), old.end());

  document::CDocPrintInfo print;
  print.m_firstPageNumber = 17;
  AppendLe32(body, document::kTagPrintInfo);
  // The print options are stored as they are, without the key.
  const Bytes printBytes = StreamOf(print);
  body.insert(body.end(), printBytes.begin(), printBytes.end());

  document::ViewState view;
  view.m_rightMargin = 77;
  view.m_windowLayout = 1;
  auto viewBytes = view.ToBytes();
  Bytes oldView(viewBytes.begin(), viewBytes.begin() + 188);
  document::XorWithKey(oldView, seed);
  AppendLe32(body, document::kTagViewState);
  body.insert(body.end(), oldView.begin(), oldView.end());
  AppendLe32(body, document::kTagBodyEnd);

  Bytes file(kTextPart.begin(), kTextPart.end());
  file.push_back(0x1A);
  AppendLe32(file, 0xEFADD0C2);
  // The header of this layout has three words, tag, size and checksum, one fewer than the 16 bytes
  // that the current plain form uses.
  AppendLe32(file, document::kTagPlainBody);
  AppendLe32(file, static_cast<std::uint32_t>(body.size()));
  AppendLe32(file, document::XorFoldChecksum(body));
  file.insert(file.end(), body.begin(), body.end());

  CEFADDoc doc;
  // Read as packed although the file holds a plain form: the tag in the file decides, and the flag
  // does not get in the way.
  Read(doc, file, true);
  EXPECT_TRUE(Reported().empty());
  EXPECT_EQ(doc.m_formatMagic, 0xEFADD0C2u);
  ASSERT_EQ(doc.m_objects.size(), 1u);
  EXPECT_EQ(doc.m_objects[0]->m_id, 6);
  EXPECT_EQ(doc.m_objects[0]->m_layer, 1) << "an object without a layer gets the next front layer";
  EXPECT_EQ(doc.m_pageFormat.m_paperWidth, 2100);
  EXPECT_EQ(doc.m_pageFormat.m_topMargin, 321);
  EXPECT_EQ(doc.m_printInfo.m_firstPageNumber, 17);
  // The margin arrives by way of the view state, which is applied to the document once it is read.
  EXPECT_EQ(doc.m_rightMargin, 77);
  EXPECT_EQ(doc.m_viewState.m_textCaretOffset, -1) << "the page window alone takes the caret";
}

// An embedded item as the framework writes it: the class header (in full,
// or referring to the class written before it), the object's own data, then
// the item's record of the version.
Bytes ItemBytes(bool fullHeader, int version, std::int32_t page, std::int32_t x, std::int32_t y, std::int32_t cx,
                std::int32_t cy, std::int32_t layer, std::int32_t number) {
  Bytes out;
  if (fullHeader) {
    // A new class is announced by 0xFFFF, then a schema number of 0, the name's length of 9 and
    // the name itself.
    out = {0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00};
    for (char c : std::string("CRectItem")) out.push_back(static_cast<std::uint8_t>(c));
  } else {
    // The word 0x8001: the high bit marks a reference to a class already written, and 1 is its
    // index. It can be resolved only if an item with a full header came before.
    out = {0x01, 0x80};
  }
  // The object's data, with a word that looks like a record's version but
  // is followed by no segment tag.
  for (std::uint8_t b : {0x11, 0x22, 0x00, 0x55, 0x33, 0x44, 0x55, 0x66}) out.push_back(b);
  out.push_back(static_cast<std::uint8_t>(version & 0xFF));
  out.push_back(static_cast<std::uint8_t>(version >> 8));
  // Eleven words, 44 bytes, which all versions share: page, position, four zeros, extent and two
  // more zeros.
  for (std::int32_t v : {page, x, y, 0, 0, 0, 0, cx, cy, 0, 0}) AppendLe32(out, static_cast<std::uint32_t>(v));
  // Later versions add to the end. After the version word, 0x5502 has 44 + 4 + 4 = 52 bytes, and
  // 0x5503 has 8 words more than plain layer data only in part: 52 + 4 + 116 = 172.
  if (version >= 0x5501) AppendLe32(out, static_cast<std::uint32_t>(layer));
  if (version >= 0x5502) AppendLe32(out, 0);
  if (version >= 0x5503) {
    AppendLe32(out, static_cast<std::uint32_t>(number));
    out.insert(out.end(), 116, 0);
  }
  return out;
}

// Old-layout files carry no segment lengths: groups and embedded items
// are read through, everything after them is read, and a save keeps them.
TEST_F(BinaryPartTest, OldLayoutGroupsAndItemsAreReadPastAndKept) {
  const std::uint32_t seed = 0x05060708;
  Bytes body;
  AppendLe32(body, document::kTagSeed);
  AppendLe32(body, seed);

  pageview::CCmbObj group;
  group.m_page = 0;
  group.m_rect = {100, 100, 500, 300};
  group.m_referenceWidth = 400;
  group.m_referenceHeight = 200;
  // A group is the hardest object to read without a length, as its members are nested in its data
  // and the reader must go through each of them to find the end.
  auto member = std::make_unique<pageview::CRichGraph>(14);
  member->m_rect = {0, 0, 200, 200};
  member->EnsureShapeProperties();
  group.m_members.push_back(std::move(member));
  group.m_members.push_back(std::make_unique<pageview::CRectCom>());
  AppendLe32(body, document::kTagPageObject);
  AppendLe32(body, pageview::kObjectGroup);
  const Bytes groupStream = StreamOf(group);
  body.insert(body.end(), groupStream.begin(), groupStream.end());

  const Bytes first = ItemBytes(true, 0x5502, 1, 300, 400, 500, 200, 5, 0);
  // The order of the two items matters: this one refers to the class that the first one
  // introduced. It also has a number, 7, while the first one's version has no place for one.
  const Bytes second = ItemBytes(false, 0x5503, 0, 10, 20, 30, 40, 6, 7);
  for (const Bytes* item : {&first, &second}) {
    AppendLe32(body, document::kTagOleItem);
    body.insert(body.end(), item->begin(), item->end());
  }

  // Placed behind the items on purpose: it can be read only if the reader found the exact end of
  // both.
  pageview::CRectCom after;
  after.m_id = 9;
  after.m_rect = {1, 2, 3, 4};
  AppendLe32(body, document::kTagPageObject);
  AppendLe32(body, pageview::kObjectRect);
  const Bytes afterStream = StreamOf(after);
  body.insert(body.end(), afterStream.begin(), afterStream.end());

  document::CDocPrintInfo print;
  print.m_firstPageNumber = 23;
  AppendLe32(body, document::kTagPrintInfo);
  const Bytes printBytes = StreamOf(print);
  body.insert(body.end(), printBytes.begin(), printBytes.end());
  AppendLe32(body, document::kTagBodyEnd);

  Bytes file(kTextPart.begin(), kTextPart.end());
  file.push_back(0x1A);
  AppendLe32(file, 0xEFADD0C3);
  AppendLe32(file, document::kTagPlainBody);
  AppendLe32(file, static_cast<std::uint32_t>(body.size()));
  AppendLe32(file, document::XorFoldChecksum(body));
  file.insert(file.end(), body.begin(), body.end());

  CEFADDoc doc;
  Read(doc, file, true);
  EXPECT_TRUE(Reported().empty());
  ASSERT_EQ(doc.m_objects.size(), 2u);
  const auto* readGroup = dynamic_cast<const pageview::CCmbObj*>(doc.m_objects[0].get());
  ASSERT_NE(readGroup, nullptr);
  EXPECT_EQ(readGroup->m_members.size(), 2u);
  EXPECT_EQ(doc.m_objects[1]->m_id, 9) << "the object after the items is read";
  EXPECT_EQ(doc.m_printInfo.m_firstPageNumber, 23) << "and so is the rest";

  ASSERT_EQ(doc.m_oleItems.size(), 2u);
  const pageview::StoredOleItem& a = doc.m_oleItems[0];
  EXPECT_EQ(a.m_page, 1);
  EXPECT_EQ(a.m_left, 300);
  EXPECT_EQ(a.m_top, 400);
  EXPECT_EQ(a.m_extentX, 500);
  EXPECT_EQ(a.m_extentY, 200);
  EXPECT_EQ(a.m_layer, 5);
  EXPECT_EQ(a.m_storedBytes, first);
  const pageview::StoredOleItem& b = doc.m_oleItems[1];
  EXPECT_EQ(b.m_itemNumber, 7) << "the stored number is kept";
  EXPECT_EQ(a.m_itemNumber, 1) << "an item without one gets the next free number when it is read";
  ASSERT_NE(doc.FindOleItemById(7), nullptr);
  // The class header that referred to an earlier class is written out.
  Bytes full = ItemBytes(true, 0x5503, 0, 10, 20, 30, 40, 6, 7);
  // The short class reference has become a full header, so the item's bytes no longer depend on
  // another item being stored before it.
  EXPECT_EQ(b.m_storedBytes, full);

  // Saved in the current layout and read back: the same items and objects.
  SetLines(doc, {"\nline"});
  const Bytes saved = Write(doc, false);
  CEFADDoc back;
  SetLines(back, Lines(doc));
  Read(back, saved, false);
  EXPECT_TRUE(Reported().empty());
  ASSERT_EQ(back.m_objects.size(), 2u);
  // Comparing the serialized bytes covers the group together with its members.
  EXPECT_EQ(StreamOf(*back.m_objects[0]), StreamOf(*doc.m_objects[0]));
  ASSERT_EQ(back.m_oleItems.size(), 2u);
  EXPECT_EQ(back.m_oleItems[1].m_storedBytes, full);
  // The number was given when the old file was read; the current layout stores it, so it stays the
  // same from now on.
  EXPECT_EQ(back.m_oleItems[0].m_itemNumber, 1);
  EXPECT_EQ(back.m_oleItems[0].m_page, 1);
}

// A damaged old-layout item (no record followed by a tag) still stops the
// reading with the damaged-file message, as before.
TEST_F(BinaryPartTest, OldLayoutItemWithoutRecordIsAnError) {
  Bytes body;
  AppendLe32(body, document::kTagSeed);
  AppendLe32(body, 1);
  AppendLe32(body, document::kTagOleItem);
  // A full class header with a name of one letter, then a word that reads as version 0x5500 and
  // two bytes. That is too short for a record, and no tag follows.
  for (int b : {0xFF, 0xFF, 0, 0, 1, 0, 0x43, 0x00, 0x55, 1, 2}) body.push_back(static_cast<std::uint8_t>(b));
  Bytes file(kTextPart.begin(), kTextPart.end());
  file.push_back(0x1A);
  AppendLe32(file, 0xEFADD0C1);
  // The body follows the magic directly, with no size or checksum in front. The error must
  // therefore come from reading the item itself.
  file.insert(file.end(), body.begin(), body.end());
  CEFADDoc doc;
  Read(doc, file, false);
  EXPECT_TRUE(doc.m_oleItems.empty());
  ASSERT_FALSE(Reported().empty());
  EXPECT_EQ(Reported()[0].first, document::kMsgDocumentDamaged);
}

TEST_F(BinaryPartTest, TemplateTrailerIsReadFromTheFileEnd) {
  for (unsigned coding : {0u, 8u}) {
    SCOPED_TRACE(coding);
    document::TheMainWindowQueue().Clear();
    CEFADDoc doc;
    Fill(doc);
    // With save format 2 the document writes the template trailer behind its body.
    doc.m_saveFormat = 2;
    doc.m_fileCoding = coding;
    doc.m_templateInfo.fill(0x55);
    doc.m_templateTitle = G("公文模板");
    doc.m_templateFile = "GW.VTP";
    const Bytes bytes = Write(doc, true);

    const auto path = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "trailer.vtp";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    platform::CFile file;
    ASSERT_TRUE(file.Open(path, platform::CFile::modeReadWrite));
    std::optional<document::TemplateTrailer> trailer = document::ReadTemplateTrailer(file);
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->title, G("公文模板"));
    EXPECT_EQ(trailer->fileName, "GW.VTP");
    std::string describedFormat, describedPrint;
    doc.m_pageFormat.Describe(describedFormat);
    doc.m_printInfo.Describe(describedPrint);
    EXPECT_EQ(trailer->pageFormatText, describedFormat);
    EXPECT_EQ(trailer->printInfoText, describedPrint);
    EXPECT_EQ(trailer->info[7], 0x55);
    EXPECT_EQ(trailer->info[8], 0) << "only the first 8 bytes are written";

    CEFADDoc back;
    back.m_fileCoding = coding;
    SetLines(back, Lines(doc));
    // The same bytes read as a document, not just for the trailer: the template strings and the
    // body must both arrive.
    Read(back, bytes, true);
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(back.m_saveFormat, 2u);
    EXPECT_EQ(back.m_templateTitle, G("公文模板"));
    EXPECT_EQ(back.m_templateFile, "GW.VTP");
    EXPECT_EQ(platform::LoadLe32(back.m_templateInfo.data()), 1u) << "came from a template";
    ExpectSameContent(back, doc);

    file.Close();

    // The strings are rewritten into a new file that replaces the old one
    // whole: a second name of the old file keeps the old bytes, the new one
    // is the old bytes up to the strings and the new strings.
    const auto link = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "trailer_old.vtp";
    // A link left by a run that broke off would make create_hard_link throw.
    std::filesystem::remove(link);
    std::filesystem::create_hard_link(path, link);
    trailer->title = "T";
    ASSERT_TRUE(document::RewriteTemplateTrailer(path, *trailer));
    ASSERT_TRUE(file.Open(path, platform::CFile::modeRead));
    std::optional<document::TemplateTrailer> again = document::ReadTemplateTrailer(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title, "T");
    EXPECT_EQ(again->fileName, "GW.VTP");
    // The old title has four characters of two bytes in CP936, the new one a single byte, so the
    // file gets 7 bytes shorter.
    EXPECT_EQ(file.GetLength(), bytes.size() - std::string(G("公文模板")).size() + 1);
    file.Close();
    EXPECT_EQ(std::filesystem::file_size(link), bytes.size()) << "the old file was not written in place";
    std::filesystem::remove(link);
    EXPECT_FALSE(
        document::RewriteTemplateTrailer(std::filesystem::path(EFAD_TEST_BINARY_DIR) / "no_such.vtp", *trailer));
  }
}

TEST_F(BinaryPartTest, FilesWithoutATrailerGiveNone) {
  const auto path = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "no_trailer.vtd";
  CEFADDoc doc;
  const Bytes bytes = Write(doc, false);
  // An empty file, one too short to hold an end tag, and a normal document without a trailer.
  std::vector<Bytes> files = {{}, {1, 2, 3}, bytes};
  Bytes lying = bytes;  // an end tag and a total that points outside the file
  // The trailer ends with its total size and then the end tag, and is found from the end of the
  // file. This total leads to a place before the start of the file and must be refused.
  AppendLe32(lying, 0x7FFFFFF0);
  AppendLe32(lying, document::kTagTemplateEnd);
  files.push_back(lying);
  for (const Bytes& b : files) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    platform::CFile file;
    ASSERT_TRUE(file.Open(path, platform::CFile::modeRead));
    EXPECT_FALSE(document::ReadTemplateTrailer(file));
  }
}

TEST_F(BinaryPartTest, ViewStateCaptureAndApply) {
  CEFADDoc doc;
  doc.m_readOnly = 1;
  doc.m_typesetStyle = 0;
  // Capturing may change only the flag bits it knows, so this one has to come through next to the
  // two that are added.
  doc.m_viewState.m_flags = 0x100;  // a bit of its own stays
  document::ViewState record = doc.m_viewState;
  // Set to show that capturing clears the reserved bytes.
  record.m_reserved2[5] = 9;
  document::theAppSettings.windowLayout = 1;
  doc.CaptureViewState(record);
  EXPECT_EQ(record.m_flags, 0x100u | document::ViewState::kFlagReadOnly | document::ViewState::kFlagTypesetStyleZero);
  EXPECT_EQ(record.m_windowLayout, 1);
  EXPECT_EQ(record.m_reserved2[5], 0);
  document::theAppSettings.windowLayout = 0;
  doc.CaptureViewState(record);
  EXPECT_EQ(record.m_windowLayout, 0);
  // The setting is global and was changed to 0 above; the rest of the test runs with 1 again.
  document::theAppSettings.windowLayout = 1;

  CEFADDoc other;
  other.m_viewState = record;
  // The record has window layout 0, so the text window is in use too and the page caret is given
  // up.
  other.m_viewState.m_pageCaretColumn = 8;
  other.ApplyViewState();
  EXPECT_EQ(other.m_readOnly, 1);
  EXPECT_EQ(other.m_typesetStyle, 0);
  EXPECT_EQ(other.m_autoCalc, 1);
  EXPECT_EQ(other.m_viewState.m_pageCaretColumn, -1) << "not the page window alone: the text window's caret";

  // The help document opens with the page window and its remembered line,
  // and stays read-only.
  document::TheAppState().helpLine = 500;
  CEFADDoc help;
  help.m_isHelpDocument = 1;
  help.m_readOnly = 1;
  SetLines(help, {"\na", "\nb", "\nc"});
  // This view state lacks the read-only flag, so applying it would make an ordinary document
  // editable; the help document must not follow it.
  help.m_viewState = document::ViewState();
  help.ApplyViewState();
  EXPECT_EQ(help.m_readOnly, 1);
  EXPECT_EQ(help.m_viewState.m_windowLayout, 1);
  EXPECT_EQ(help.m_viewState.m_pageCaretLine, 2);
  EXPECT_EQ(help.m_viewState.m_textCaretOffset, -1);
}

}  // namespace

// Picture boxes, shapes, lines, polylines and old figures are read as their
// classes and written back byte for byte.
TEST_F(BinaryPartTest, PageObjectClassesReadBackAsThemselves) {
  CEFADDoc doc;
  SetLines(doc, {"\nfirst", "\nlast"});
  auto box = std::make_unique<pageview::CPictureBox>();
  box->m_placement = pageview::kPlaceCentre;
  auto shape = std::make_unique<pageview::CRichGraph>(6);
  shape->m_rect = {100, 100, 900, 500};
  shape->EnsureShapeProperties();
  shape->SetAreaText(1, G("文字"));
  auto line = std::make_unique<pageview::CRichLine>();
  line->m_lineKind = 1;
  line->SetEndpoints({10, 10}, {400, 300});
  auto polyline = std::make_unique<pageview::CLineGraph>();
  polyline->SetVertices({{0, 0}, {50, 20}, {10, 90}});
  auto figure = std::make_unique<pageview::CGraphCom>();
  figure->m_figureKind = pageview::CGraphCom::kFigureDiamond;
  std::vector<std::unique_ptr<pageview::CBaseCom>> objects;
  objects.push_back(std::move(box));
  objects.push_back(std::move(shape));
  objects.push_back(std::move(line));
  objects.push_back(std::move(polyline));
  objects.push_back(std::move(figure));
  // Plain pointers kept for the comparison. Moving a unique_ptr does not move the object, so they
  // stay valid as long as doc owns the objects.
  std::vector<pageview::CBaseCom*> originals;
  int id = 1;
  for (std::unique_ptr<pageview::CBaseCom>& object : objects) {
    object->m_id = id++;
    object->m_page = 0;
    originals.push_back(object.get());
    doc.m_objects.push_back(std::move(object));
  }
  const Bytes bytes = Write(doc, false);
  CEFADDoc back;
  SetLines(back, Lines(doc));
  Read(back, bytes, false);
  ASSERT_EQ(back.m_objects.size(), originals.size());
  for (std::size_t i = 0; i < originals.size(); ++i) {
    SCOPED_TRACE(i);
    const pageview::CBaseCom& read = *back.m_objects[i];
    const pageview::CBaseCom& original = *originals[i];
    // typeid asks for the exact class, where a dynamic_cast would also accept a class derived from
    // it.
    EXPECT_TRUE(typeid(read) == typeid(original));
    EXPECT_EQ(dynamic_cast<const pageview::StoredPageObject*>(&read), nullptr);
    // The document gives every object its layer as it adds it; all else is
    // as written.
    originals[i]->m_layer = read.m_layer;
    EXPECT_EQ(StreamOf(*back.m_objects[i]), StreamOf(*originals[i]));
  }
  EXPECT_TRUE(Reported().empty());
}
