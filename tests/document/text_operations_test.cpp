// The document's small operations on attributes, objects and links in the
// text: copying the attributes at a place, a Western font over a range, how
// much of a line fits, object layers and ids, link codes and jump targets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doc_test_support.h"
#include "document/block_clipboard.h"
#include "document/efad_doc.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "tests/support/qt_app.h"
#include "textcore/codes.h"

// This file's helpers and cases in a namespace of their own: the test
// program compiles its files a few together.
namespace text_operations_cases {

namespace {

using document::CEFADDoc;
using document::LayeredObject;
using platform::G;

std::string Code(int codeClass, int parameter) {
  return std::string{static_cast<char>(parameter), static_cast<char>(codeClass - 0x60)};
}
std::string Hard(const std::string& text) { return "\x0A" + text; }
std::string Masked(std::string text) {
  textcore::MaskAsciiAsCodes(text);
  return text;
}

class TextOperationsTest : public doctest::DocFixture {
 protected:
  TextOperationsTest() { efadtest::EnsureQtApp(); }
  void Open(const std::vector<std::string>& lines) {
    SetLines(doc, lines);
    doc.m_busy = 0;
  }
  CEFADDoc doc;
};

// ---------------------------------------------------------------------------
// Attributes

TEST_F(TextOperationsTest, CopiedAttributesGoToTheBlockClipboard) {
  Open({Hard("ab" + Code(0x92, 0x85) + "^#FCC(1,(255,0,0),(0,0,255))cd")});
  doc.CopyTextAttributes(0, 2);
  const document::BlockClipboard& clipboard = document::TheBlockClipboard();
  EXPECT_EQ(clipboard.m_blockType, 5);
  EXPECT_EQ(clipboard.m_lines, std::vector<std::string>{"\x0A"});
  const std::vector<std::uint8_t>& block = clipboard.m_objectData;
  ASSERT_GE(block.size(), 56u);
  EXPECT_EQ(platform::LoadLe32(block.data()), block.size() - 4);
  const auto record = textcore::CharAttributes::FromBytes(
      std::span<const std::uint8_t, textcore::kCharAttributesSize>(block.data() + 4, textcore::kCharAttributesSize));
  EXPECT_EQ(record.m_height, 150);
  // The open range code before the place comes along.
  EXPECT_GT(block.size(), 56u);

  CEFADDoc::ClearBlockClipboard();
  EXPECT_EQ(clipboard.m_blockType, 0);
  EXPECT_TRUE(clipboard.m_objectData.empty());
}

TEST_F(TextOperationsTest, WesternFontOverARange) {
  const std::string font21 = Code(0x96, 21 + 128);
  const std::string font0 = Code(0x96, 128);
  Open({Hard("abcd")});
  int cursor = 3;
  ASSERT_EQ(doc.SetWesternFontRange(0, cursor, 1, 2, 21), 1);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("a" + font21 + "b" + font0 + "cd"));
  EXPECT_EQ(cursor, 7);

  // A font code inside the range goes; the font in force after it comes back
  // behind the range.
  Open({Hard("ab" + Code(0x96, 130) + "cd")});
  cursor = 0;
  ASSERT_EQ(doc.SetWesternFontRange(0, cursor, 1, 5, 21), 1);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("a" + font21 + "bc" + Code(0x96, 130) + "d"));

  // Already in that font: nothing to insert.
  Open({Hard(font21 + "abcd")});
  ASSERT_EQ(doc.SetWesternFontRange(0, cursor, 3, 4, 21), 1);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard(font21 + "abcd"));

  // Out of the line, or an empty range: nothing changes.
  Open({Hard("abcd")});
  EXPECT_EQ(doc.SetWesternFontRange(0, cursor, 4, 5, 21), 0);
  EXPECT_EQ(doc.SetWesternFontRange(0, cursor, 2, 0, 21), 0);
  EXPECT_EQ(doc.SetWesternFontRange(3, cursor, 0, 1, 21), 0);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("abcd"));
}

TEST_F(TextOperationsTest, FitLengthAgainstTheTextWidth) {
  Open({Hard("x"), Hard(Code(0x92, 0x80)), Hard("y")});
  const std::string longText = "\x0A" + std::string(400, 'm');
  const int fit = doc.GetFitLength(0, longText, 0);
  EXPECT_GT(fit, 10);
  EXPECT_LT(fit, 400);
  // Reserved cells narrow the width; all of it reserved leaves nothing.
  EXPECT_LT(doc.GetFitLength(0, longText, 20), fit);
  EXPECT_EQ(doc.GetFitLength(0, longText, 100000), -1);
  EXPECT_EQ(doc.GetFitLength(-1, longText, 0), -1);
  // After the size code the characters are larger: less fits.
  EXPECT_LT(doc.GetFitLength(2, longText, 0), fit);
  // A new line after the end is allowed.
  EXPECT_EQ(doc.GetFitLength(3, longText, 0), doc.GetFitLength(2, longText, 0));

  // The cached form carries the state line by line and agrees.
  EXPECT_EQ(doc.GetFitLengthCached(-1, std::nullopt, 0), -1);
  for (int line = 0; line < 3; ++line)
    EXPECT_EQ(doc.GetFitLengthCached(line, longText, 0), doc.GetFitLength(line, longText, 0)) << line;
  EXPECT_EQ(doc.GetFitLengthCached(2, std::nullopt, 0), -1);
  doc.GetFitLengthCached(-1, std::nullopt, 0);
}

// ---------------------------------------------------------------------------
// Layers and ids

TEST_F(TextOperationsTest, NewObjectsGetAnIdAndTheFrontLayer) {
  EXPECT_EQ(doc.AddPageObject(std::make_unique<pageview::CBaseCom>()), 0);
  EXPECT_EQ(doc.m_objects[0]->m_id, 1);
  EXPECT_EQ(doc.m_objects[0]->m_layer, 1);
  auto withId = std::make_unique<pageview::CBaseCom>();
  withId->m_id = 1;  // kept, even when another has it
  withId->m_layer = -3;
  EXPECT_EQ(doc.AddPageObject(std::move(withId)), 1);
  EXPECT_EQ(doc.m_objects[1]->m_id, 1);
  EXPECT_EQ(doc.m_objects[1]->m_layer, -3);
  doc.AddPageObject(std::make_unique<pageview::CBaseCom>());
  EXPECT_EQ(doc.m_objects[2]->m_id, 2);
  EXPECT_EQ(doc.m_objects[2]->m_layer, 2);
  int front = 0, behind = 0;
  doc.GetHighestLayers(&front, &behind);
  EXPECT_EQ(front, 2);
  EXPECT_EQ(behind, 3);
  pageview::StoredOleItem item;
  doc.m_oleItems.push_back(item);
  doc.AssignItemLayer(&doc.m_oleItems[0]);
  EXPECT_EQ(doc.m_oleItems[0].m_layer, 3);
}

TEST_F(TextOperationsTest, LayersMoveOutOfTheWay) {
  for (int layer : {1, 2, 3, 4, -1, -2}) {
    auto o = std::make_unique<pageview::CBaseCom>();
    o->m_layer = layer;
    doc.AddPageObject(std::move(o));
  }
  std::vector<LayeredObject> all;
  for (auto& o : doc.m_objects) all.push_back({o.get(), nullptr});
  auto layers = [&] {
    std::vector<int> v;
    for (auto& o : doc.m_objects) v.push_back(o->m_layer);
    return v;
  };
  EXPECT_EQ(doc.SetObjectLayer(all[0], 3, all), 1);
  EXPECT_EQ(layers(), (std::vector<int>{3, 2, 4, 5, -1, -2}));
  EXPECT_EQ(doc.SetObjectLayer(all[0], 3, all), 0);
  EXPECT_EQ(doc.SetObjectLayer(LayeredObject{}, 3, all), 0);
  // Behind the text: magnitudes move the same way.
  EXPECT_EQ(doc.SetObjectLayer(all[1], -1, all), 1);
  EXPECT_EQ(layers(), (std::vector<int>{3, -1, 4, 5, -2, -3}));

  pageview::StoredOleItem item;
  item.m_layer = 4;
  doc.m_oleItems.push_back(item);
  std::vector<LayeredObject> order;
  doc.GetObjectsInLayerOrder(order);
  std::vector<int> seen;
  for (const LayeredObject& o : order) seen.push_back(o.Layer());
  EXPECT_EQ(seen, (std::vector<int>{-3, -2, -1, 3, 4, 4, 5}));
  EXPECT_EQ(order[5].item, &doc.m_oleItems[0]);  // equal layers keep their order
}

// ---------------------------------------------------------------------------
// Links and jump targets

TEST_F(TextOperationsTest, LinkCodes) {
  struct Case {
    int number;
    const char* name;
    const char* code;
  };
  const Case cases[] = {{5, "", "^#jp(5)"}, {3, "b.vtd", "^#jp(3,b.vtd)"}, {0, "", "^#jp(0,)"}};
  for (const Case& c : cases) {
    textcore::LinkItem item;
    item.m_linkNumber = c.number;
    item.m_linkName = c.name;
    EXPECT_EQ(CEFADDoc::BuildLinkCode(item), Masked(c.code)) << c.code;
  }
  // A long name is written whole.
  textcore::LinkItem item;
  item.m_linkNumber = 1;
  item.m_linkName = std::string(1500, 'n');
  EXPECT_EQ(CEFADDoc::BuildLinkCode(item).size(), 2 * (8 + 1500u));

  Open({Hard("x^#jp(3,a(b))y"), Hard("x" + Masked("^#JP(3,a(b))") + "y"), Hard("^#jp(3"), Hard("^#jq(3)")});
  EXPECT_EQ(doc.GetLinkCodeLength(0, 2), 12);
  EXPECT_EQ(doc.GetLinkCodeLength(1, 2), 24);
  EXPECT_EQ(doc.GetLinkCodeLength(2, 1), -1);
  EXPECT_EQ(doc.GetLinkCodeLength(3, 1), -1);
  EXPECT_EQ(doc.GetLinkCodeLength(0, 99), -1);
  EXPECT_EQ(doc.GetLinkCodeLength(7, 1), -1);
}

TEST_F(TextOperationsTest, LinkSetFoundAndRemoved) {
  Open({Hard("see here now")});
  textcore::LinkItem link;
  link.m_linkNumber = 2;
  link.m_linkName = "b.vtd";
  int cursor = 12;
  // Link "here" (line positions 5 to 9).
  ASSERT_EQ(doc.SetTextLink(0, 5, 9, &link, 0, cursor), 1);
  const std::string opening = Masked("^#jp(2,b.vtd)");
  const std::string closing = Masked("^#jp()");
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("see " + opening + "here" + closing + " now"));
  EXPECT_EQ(cursor, 12 + static_cast<int>(opening.size() + closing.size()));
  doc.RelayoutChangedLines();

  const textcore::LinkItem* found = doc.FindLinkAt(0, 5 + static_cast<int>(opening.size()) + 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->m_linkNumber, 2);
  EXPECT_EQ(found->m_linkName, "b.vtd");
  EXPECT_EQ(found->m_column, 5);
  EXPECT_EQ(doc.FindLinkAt(0, 2), nullptr);
  EXPECT_EQ(doc.FindLinkAt(0, static_cast<int>(doc.m_lines.GetAt(0).size()) - 1), nullptr);

  // Renumbered in place.
  textcore::LinkItem renamed;
  renamed.m_line = 0;
  renamed.m_column = 5;
  renamed.m_linkNumber = 7;
  cursor = 0;
  ASSERT_EQ(doc.ReplaceLinkCode(renamed, cursor), 1);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("see " + Masked("^#jp(7)") + "here" + closing + " now"));
  doc.RelayoutChangedLines();

  // Removed over the linked text: both codes go, nothing new over an empty range.
  cursor = 100;
  const int inside = 5 + static_cast<int>(Masked("^#jp(7)").size()) + 1;
  EXPECT_EQ(doc.SetTextLink(0, inside, inside, nullptr, 1, cursor), 1);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("see here now"));
  EXPECT_EQ(doc.SetTextLink(0, 3, 3, &link, 0, cursor), 0);
  EXPECT_EQ(doc.SetTextLink(0, 4, 3, &link, 0, cursor), 0);
}

// A linked file and a prompt keep their GBK names; a name whose brackets do
// not pair up makes no link (it would end the code early or never).
TEST_F(TextOperationsTest, LinkNamesKeepTheirGbkCharacters) {
  const std::string file = platform::G("报告.vtd");
  const std::string prompt = platform::G("请看附表");
  textcore::LinkItem item;
  item.m_linkNumber = 0;
  item.m_linkName = prompt;
  EXPECT_EQ(CEFADDoc::BuildLinkCode(item), Masked("^#jp(0,") + prompt + Masked(")"));
  for (const char* bad : {"a)b", "note(1", ")(", "x(y))"}) {
    item.m_linkName = bad;
    EXPECT_EQ(CEFADDoc::BuildLinkCode(item), "") << bad;
    EXPECT_FALSE(CEFADDoc::IsBalancedLinkName(bad)) << bad;
  }
  EXPECT_TRUE(CEFADDoc::IsBalancedLinkName(platform::G("附表(一)")));

  Open({Hard("see here now")});
  textcore::LinkItem link;
  link.m_linkNumber = 2;
  link.m_linkName = file;
  int cursor = 0;
  ASSERT_EQ(doc.SetTextLink(0, 5, 9, &link, 0, cursor), 1);
  const std::string opening = Masked("^#jp(2,") + platform::G("报告") + Masked(".vtd)");
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("see " + opening + "here" + Masked("^#jp()") + " now"));
  doc.RelayoutChangedLines();
  const textcore::LinkItem* found = doc.FindLinkAt(0, 5 + static_cast<int>(opening.size()) + 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->m_linkNumber, 2);
  EXPECT_EQ(found->m_linkName, file);
  EXPECT_EQ(doc.GetLinkCodeLength(0, 5), static_cast<int>(opening.size()));
  const int inside = 5 + static_cast<int>(opening.size()) + 1;
  EXPECT_EQ(doc.SetTextLink(0, inside, inside, nullptr, 1, cursor), 1);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("see here now"));

  // The unbalanced name leaves the text as it is.
  link.m_linkName = "a)b";
  EXPECT_EQ(doc.SetTextLink(0, 5, 9, &link, 0, cursor), 0);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("see here now"));
}

TEST_F(TextOperationsTest, JumpTargetsRead) {
  struct Case {
    std::string text;
    int target;
  };
  const Case cases[] = {
      {"^#df(7)x", 7}, {Masked("^#DF(7)"), 7}, {"^#df()xy", 0},  {"^#df(10000)", -1}, {"^#df(9999)", 9999},
      {"^#df(12", -1}, {"^#df(1a)", -1},       {"x^#df(7)", -1}, {"^#df(7", -1},      {"", -1},
  };
  std::vector<std::string> lines;
  for (const Case& c : cases) lines.push_back(Hard(c.text));
  Open(lines);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(doc.GetJumpTarget(static_cast<int>(i)), cases[i].target) << cases[i].text;
  int length = 0;
  EXPECT_EQ(doc.GetJumpTarget(1, &length), 7);
  EXPECT_EQ(length, 14);
  EXPECT_EQ(doc.GetJumpTarget(-1), -1);
}

TEST_F(TextOperationsTest, JumpTargetsNumberedAfterTheHighest) {
  struct Case {
    std::vector<std::string> lines;
    const char* expected;
  };
  const Case cases[] = {
      {{Hard("a"), Hard("b")}, "^#df(11)"},
      {{Hard("^#df(11)"), Hard(Masked("^#df(40)")), Hard("b")}, "^#df(41)"},
      {{Hard("^#df(5)xx"), Hard("b")}, "^#df(11)"},
  };
  for (const Case& c : cases) {
    Open(c.lines);
    const int line = static_cast<int>(c.lines.size()) - 1;
    ASSERT_EQ(doc.InsertJumpTarget(line), 1);
    EXPECT_EQ(doc.m_lines.GetAt(line), Hard(Masked(c.expected) + "b")) << c.expected;
  }
  // A line with a target gets no second one; a line without has none to delete.
  Open({Hard("^#df(12)x"), Hard("y")});
  EXPECT_EQ(doc.InsertJumpTarget(0), 0);
  EXPECT_EQ(doc.DeleteJumpTarget(1), 0);
  ASSERT_EQ(prompter.asked().size(), 2u);
  EXPECT_EQ(prompter.asked()[0].text, G("指定行已存在文本链接跳转地址."));
  EXPECT_EQ(prompter.asked()[1].text, G("指定行不存在文本链接跳转地址."));
  EXPECT_EQ(prompter.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  EXPECT_EQ(doc.DeleteJumpTarget(0), 1);
  EXPECT_EQ(doc.m_lines.GetAt(0), Hard("x"));
}

}  // namespace

}  // namespace text_operations_cases
