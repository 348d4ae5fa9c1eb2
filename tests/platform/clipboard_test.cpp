/*
 * Checks the clipboard interface twice: through an in-memory recording clipboard installed as the
 * current one, and through the Qt clipboard that shares the desktop's data with other programs.
 * Entries are written, read back and compared format by format, where a format nobody supplied
 * must stay unset. The desktop tests need the Qt application to exist first and replace whatever
 * the desktop clipboard held.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/cp936.h"
#include "platform/qt/qt_clipboard.h"
#include "support/qt_app.h"

namespace {

using platform::ClipboardData;

TEST(ClipboardTest, TheRecordingClipboardKeepsOneEntryAndCanRefuse) {
  platform::RecordingClipboard clipboard;
  platform::ScopedClipboard scope(clipboard);
  EXPECT_EQ(&platform::CurrentClipboard(), &clipboard);
  ClipboardData entry;
  entry.text = "abc";
  entry.own = std::vector<std::uint8_t>{2, 0, 0, 0};
  ASSERT_TRUE(platform::CurrentClipboard().Write(entry));
  ClipboardData other;
  other.unicodeText = u"x";
  // While this flag is set both directions fail, yet the entry stored earlier has to survive for
  // the read after it is cleared.
  clipboard.unavailable = true;
  EXPECT_FALSE(platform::CurrentClipboard().Write(other));  // left as it was
  EXPECT_FALSE(platform::CurrentClipboard().Read());
  clipboard.unavailable = false;
  const auto read = platform::CurrentClipboard().Read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, entry.text);
  EXPECT_EQ(read->own, entry.own);
  EXPECT_FALSE(read->unicodeText);
  // The refused write is counted too: one accepted plus one refused makes 2.
  EXPECT_EQ(clipboard.writes, 2);
}

TEST(ClipboardTest, TheDesktopClipboardCarriesEveryFormat) {
  efadtest::EnsureQtApp();
  platform::QtClipboard clipboard;
  ClipboardData entry;
  entry.text = platform::G("中文 text");
  entry.rtf = "{\\rtf1 x}";
  entry.html = "<p>\xe4\xb8\xad</p>";
  entry.own = std::vector<std::uint8_t>{4, 0, 0, 0};
  ASSERT_TRUE(clipboard.Write(entry));
  const auto read = clipboard.Read();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, entry.text);
  ASSERT_TRUE(read->unicodeText);
  // The entry was written without Unicode text, so this value has to be derived from its GBK
  // bytes.
  EXPECT_EQ(*read->unicodeText, u"\u4e2d\u6587 text");  // other programs read Unicode
  EXPECT_EQ(read->rtf, entry.rtf);
  ASSERT_TRUE(read->html);
  // Searches for the character instead of comparing whole strings, so markup added around the
  // fragment does not fail the test.
  EXPECT_NE(read->html->find("\xe4\xb8\xad"), std::string::npos);
  EXPECT_EQ(read->own, entry.own);

  // Another program's entry: Unicode text only, RTF under its other name.
  auto* mime = new QMimeData;
  mime->setText(QStringLiteral("plain"));
  mime->setData(QStringLiteral("text/richtext"), QByteArray("{\\rtf1 y}"));
  // The clipboard takes ownership of the mime object, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(mime);
  const auto foreign = clipboard.Read();
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(foreign->own);
  // The GBK text stays unset when only Unicode was offered; it is not filled in by converting
  // back.
  EXPECT_FALSE(foreign->text);
  EXPECT_EQ(foreign->unicodeText, std::u16string(u"plain"));
  EXPECT_EQ(foreign->rtf, std::string("{\\rtf1 y}"));
}

// The bars ask for the paste state a few times a second: an entry that did
// not change is read from the desktop once, and a change of any program is
// seen at the next read.
TEST(ClipboardTest, AnUnchangedEntryIsReadFromTheDesktopOnce) {
  efadtest::EnsureQtApp();
  platform::QtClipboard clipboard;
  QGuiApplication::clipboard()->setText(QStringLiteral("first"));
  for (int i = 0; i < 50; ++i) {
    const auto read = clipboard.Read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->unicodeText, std::u16string(u"first"));
  }
  EXPECT_EQ(clipboard.DesktopReads(), 1);
  QGuiApplication::clipboard()->setText(QStringLiteral("second"));
  EXPECT_EQ(clipboard.Read()->unicodeText, std::u16string(u"second"));
  ClipboardData entry;
  entry.text = "third";
  ASSERT_TRUE(clipboard.Write(entry));
  EXPECT_EQ(clipboard.Read()->text, std::string("third"));
  QGuiApplication::clipboard()->clear();
  const auto cleared = clipboard.Read();
  ASSERT_TRUE(cleared);
  EXPECT_TRUE(cleared->Empty());
  // One read for each distinct content: first, second, third and the cleared state. The
  // clipboard's own write therefore costs a read as well.
  EXPECT_EQ(clipboard.DesktopReads(), 4);
}

}  // namespace
