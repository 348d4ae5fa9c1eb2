/*
 * Pins down which differences between two page objects ArePageObjectsEqual counts. Each table case
 * builds the same text box twice, changes the second and checks the verdict: page, position,
 * layer, id and two flags may differ, while rotation, text, line colour and margins may not. The
 * first box must then still hold its own values, so a comparison may not leave a trace in it.
 * Objects of two classes are unequal.
 */
#include "pageobjects/object_equality.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "pageobjects/rect_com.h"
#include "pageobjects/text_box.h"

namespace {

using pageview::CRectCom;
using pageview::CTextBox;

// A text box with some lines, on page 2.
std::unique_ptr<CTextBox> Box() {
  auto box = std::make_unique<CTextBox>();
  box->m_page = 2;
  box->m_rect = platform::Rect{100, 100, 900, 500};
  box->m_layer = 3;
  box->m_id = 7;
  // Each literal stops after \x0A because a hex escape takes in all hex digits that follow, and a
  // to f are such digits.
  box->m_lines = {
      "\x0A"
      "abc",
      "\x0A"
      "def"};
  return box;
}

struct EqualityCase {
  const char* name;
  std::function<void(CTextBox&)> change;
  bool equal;
};

TEST(ArePageObjectsEqual, OnlyTheHeaderWordsAreLeftOut) {
  const EqualityCase cases[] = {
      {"same", [](CTextBox&) {}, true},
      {"moved",
       [](CTextBox& b) {
         // Still 800 by 400 like Box(), so only the position changes here.
         b.m_rect = platform::Rect{0, 0, 800, 400};
       },
       true},
      {"another page", [](CTextBox& b) { b.m_page = 5; }, true},
      {"another layer", [](CTextBox& b) { b.m_layer = -2; }, true},
      {"another id", [](CTextBox& b) { b.m_id = 99; }, true},
      {"locked", [](CTextBox& b) { b.m_flags |= pageview::kObjectLocked; }, true},
      {"repeated", [](CTextBox& b) { b.m_flags |= pageview::kObjectRepeatAll; }, true},
      {"rotated", [](CTextBox& b) { b.m_rotation = 900; }, false},
      {"other text",
       [](CTextBox& b) {
         b.m_lines[1] =
             "\x0A"
             "deg";
       },
       false},
      {"other line colour", [](CTextBox& b) { b.m_lineColor = 0xFF; }, false},
      {"other margins", [](CTextBox& b) { b.m_margins.left = 11; }, false},
  };
  for (const EqualityCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = Box();
    auto b = Box();
    c.change(*b);
    EXPECT_EQ(pageview::ArePageObjectsEqual(*a, *b), c.equal);
    // a keeps its own header words.
    EXPECT_EQ(a->m_page, 2);
    EXPECT_EQ(a->m_rect, (platform::Rect{100, 100, 900, 500}));
    EXPECT_EQ(a->m_layer, 3);
    EXPECT_EQ(a->m_id, 7);
    EXPECT_EQ(a->m_flags, Box()->m_flags);
  }
}

TEST(ArePageObjectsEqual, ObjectsOfDifferentClassesDiffer) {
  CRectCom rect;
  auto box = Box();
  EXPECT_FALSE(pageview::ArePageObjectsEqual(rect, *box));
}

}  // namespace
