// The record entry dialog: a plain form, writing through the caller, the
// keys of its boxes, the save question before moving, search by example and
// the layout of many fields on a small panel.
#include "dialogs/database/record_entry_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "database/dbf_table.h"
#include "platform/cp936.h"
#include "platform/prompter.h"
#include "platform/qt/qt_text.h"
#include "support/qt_app.h"

namespace {

using dialogs::RecordEntryDialog;
using dialogs::RecordEntryRequest;

using platform::G;

// A record of three fields: a name, a quantity and a date.
class RecordEntryTest : public ::testing::Test {
 protected:
  // One field of each kind the form treats differently: text, a number with one decimal in six
  // characters, and a date given without leading zeros.
  void SetUp() override {
    efadtest::EnsureQtApp();
    record_.AddTextField(G("名称"), G("水泥"), 8, 'C', 0);
    record_.AddTextField("QTY", "12", 6, 'N', 1);
    record_.AddTextField("DAY", "1999.2.3", 8, 'D', 0);
  }
  // Builds the dialog on the fixture's own record, so what the dialog writes can be read back
  // through Field. With no callback it is a plain form that cannot move between records.
  std::unique_ptr<RecordEntryDialog> Make(RecordEntryDialog::NavigateCallback navigate = nullptr) {
    auto d = std::make_unique<RecordEntryDialog>(G("记录"), this, record_, 0, nullptr, std::move(navigate));
    return d;
  }
  static void Show(RecordEntryDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
  }
  // Sends a key press straight to the given widget, whether or not it has the focus, and no
  // release. Events posted as a result are processed before it returns, so the focus can be
  // checked at once.
  static void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(w, &press);
    QApplication::processEvents();
  }
  // Replaces the box's text without any key events, so nothing that depends on a key or on leaving
  // the box runs.
  static void Type(RecordEntryDialog& d, int field, const char* utf8) {
    d.Box(field)->setEditText(QString::fromUtf8(utf8));
  }
  // Reads the record and not the box, which shows whether an edit was really stored.
  std::string Field(int i) {
    std::string text;
    record_.GetFieldText(i, text);
    return text;
  }

  database::DbfRecord record_;
  // Must stand before scoped_, which is built with a reference to it: members are made in this
  // order and destroyed in reverse.
  platform::ScriptedPrompter prompter_;
  platform::ScopedPrompter scoped_{prompter_};
};

TEST_F(RecordEntryTest, PlainFormStoresTheEditsOnWrite) {
  auto d = Make();
  Show(*d);
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("记录"));
  ASSERT_NE(d->Box(2), nullptr);
  // The date was stored as 1999.2.3; the box shows month and day with two digits.
  EXPECT_EQ(d->Box(2)->currentText(), "1999.02.03");
  EXPECT_TRUE(d->Box(0)->isVisible());
  EXPECT_FALSE(d->ButtonWidget(6)->isVisible()) << "moving needs a caller";
  Type(*d, 0, "砂石");
  Type(*d, 1, "2.25");
  d->ButtonWidget(1)->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(Field(0), G("砂石"));
  // 2.25 is rounded up to the field's single decimal and padded on the left to its width of six.
  EXPECT_EQ(Field(1), "   2.3");
  EXPECT_TRUE(prompter_.asked().empty());
}

TEST_F(RecordEntryTest, WritingThroughTheCallerWithoutClosing) {
  std::vector<int> codes;
  // Returning the current record number keeps the dialog where it is. The list shows which
  // requests reached the caller; -1 is the request to write.
  auto d = Make([&](void*, RecordEntryRequest& r) {
    codes.push_back(r.code);
    return r.currentRecord;
  });
  d->m_closeAfterWrite = 0;
  Show(*d);
  d->ButtonWidget(1)->click();
  EXPECT_TRUE(codes.empty()) << "nothing changed, nothing written";
  Type(*d, 1, "7");
  d->ButtonWidget(1)->click();
  EXPECT_EQ(codes, std::vector<int>{-1});
  EXPECT_TRUE(d->isVisible());
  // The callback stores nothing, so it is the dialog that put the new text into the record.
  EXPECT_EQ(Field(1), "   7.0");
}

TEST_F(RecordEntryTest, KeysMoveTheFocusAndUndoTheBox) {
  auto d = Make();
  Show(*d);
  auto* first = d->Box(0);
  auto* last = d->Box(2);
  ASSERT_TRUE(first->hasFocus());
  // Qt reports Shift+Tab as a key of its own, Key_Backtab, so this is what the box receives for
  // it.
  Key(first, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(first->hasFocus()) << "nothing before the first field";
  Key(first, Qt::Key_Return);
  EXPECT_TRUE(d->Box(1)->hasFocus());
  Key(d->Box(1), Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(last->hasFocus());
  Key(last, Qt::Key_Tab);
  EXPECT_TRUE(last->hasFocus()) << "nothing after the last field";
  Key(last, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(first->hasFocus());

  // A typed date shows in the record's form once the box is left; Ctrl+Z
  // brings back what the record holds.
  Type(*d, 2, "2000.1.5");
  // Type raises no event for leaving the box, so that step is called directly. It rewrites
  // 2000.1.5 with two-digit month and day.
  d->OnInputOk(2);
  EXPECT_EQ(last->currentText(), "2000.01.05");
  Type(*d, 0, "xyz");
  Key(first, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(first->currentText(), QString::fromUtf8("水泥"));
}

TEST_F(RecordEntryTest, MovingAfterAnEditAsksToSave) {
  std::vector<int> codes;
  // Plays the caller's table: for code 2 it fills the record with the next row and returns the
  // next number, which the dialog takes as its current record.
  auto d = Make([&](void*, RecordEntryRequest& r) {
    codes.push_back(r.code);
    if (r.code == 2) {
      r.record->SetFieldText(0, G("下一条"));
      return r.currentRecord + 1;
    }
    return r.currentRecord;
  });
  d->SetButton(6, true);
  d->SetButton(7, true);
  Show(*d);
  const std::string question = G("当前记录已被修改,需要保存吗?");

  // Cancel stays on the edited record.
  Type(*d, 0, "edited");
  // The answer is set before the click, because the question is asked and answered while click()
  // is still running.
  prompter_.Answer(platform::IDCANCEL);
  d->ButtonWidget(7)->click();
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, question);
  EXPECT_TRUE(codes.empty());
  EXPECT_EQ(d->m_currentRecord, 0);

  // No moves on without writing.
  prompter_.Answer(platform::IDNO);
  d->ButtonWidget(7)->click();
  // Only the move is requested; a -1 in front of it would mean that the edit was written despite
  // the No.
  EXPECT_EQ(codes, std::vector<int>{2});
  EXPECT_EQ(d->m_currentRecord, 1);
  EXPECT_EQ(d->Box(0)->currentText(), QString::fromUtf8("下一条"));

  // Yes writes first; Page Down in a box moves like the button.
  Type(*d, 1, "9");
  prompter_.Answer(platform::IDYES);
  Key(d->Box(1), Qt::Key_PageDown);
  // The 2 from the earlier move is still in the list. This move adds -1 and then 2: the edit has
  // to be written before the record is replaced by the next one.
  EXPECT_EQ(codes, (std::vector<int>{2, -1, 2}));
  EXPECT_EQ(d->m_currentRecord, 2);
}

TEST_F(RecordEntryTest, SearchByExample) {
  std::vector<RecordEntryRequest> requests;
  bool found = true;
  auto d = Make([&](void*, RecordEntryRequest& r) {
    // Stores copies, so that the codes and masks can be examined after the callback has returned.
    requests.push_back(r);
    if (r.code == 4 && !found) {
      // The record number returned cannot tell a failed search, so the callback reports it through
      // the dialog's own flag.
      r.dialog->m_searchFailed = 1;
      return r.currentRecord;
    }
    return 5;
  });
  d->SetButton(6, true);
  d->SetButton(7, true);
  d->SetButton(10, true);
  Show(*d);
  // The first click only prepares the search: the boxes are emptied for the example and writing is
  // disabled. No request goes out until the second click, as the count of one below shows.
  d->ButtonWidget(10)->click();
  EXPECT_EQ(d->m_mode, 1);
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("请输入欲查找的栏值:"));
  EXPECT_FALSE(d->ButtonWidget(1)->isEnabled());
  EXPECT_EQ(d->ButtonWidget(2)->text(), QString::fromUtf8("取消查找"));
  EXPECT_TRUE(d->Box(0)->currentText().isEmpty());
  EXPECT_GE(d->Box(0)->findText(QString::fromUtf8("水泥")), 0) << "the value shown stays in the list";

  Type(*d, 0, "ab");
  d->ButtonWidget(10)->click();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].code, 4);
  EXPECT_EQ(requests[0].searching, 1);
  // One byte for each field. Only the filled box is marked, so empty boxes place no condition on
  // the search.
  EXPECT_EQ(requests[0].searchMask, (std::vector<std::uint8_t>{1, 0, 0}));
  // The mode goes from 1, entering the example, to 2, standing on a record that was found. In mode
  // 2 the second button ends the search and does not close the dialog.
  EXPECT_EQ(d->m_mode, 2);
  EXPECT_EQ(d->m_currentRecord, 5);
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("记录"));
  EXPECT_EQ(d->ButtonWidget(2)->text(), QString::fromUtf8("终止查找"));
  // Cancel ends the search and keeps the record found.
  d->ButtonWidget(2)->click();
  EXPECT_EQ(d->m_mode, 0);
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->ButtonWidget(1)->isEnabled());

  // A search that finds nothing goes back to editing.
  found = false;
  d->ButtonWidget(10)->click();
  Type(*d, 0, "zz");
  d->ButtonWidget(10)->click();
  // The failed search passes over mode 2 and returns straight to 0, and the search button offers
  // to prepare a new search.
  EXPECT_EQ(d->m_mode, 0);
  EXPECT_EQ(d->ButtonWidget(10)->text(), QString::fromUtf8("准备查找"));
}

TEST(RecordEntryLayout, ManyFieldsOnAPanelThatFollowsTheFocus) {
  efadtest::EnsureQtApp();
  database::DbfRecord record;
  for (int i = 0; i < 40; ++i) record.AddTextField("F" + std::to_string(i + 1), "x", 30, 'C', 0);
  RecordEntryDialog d({}, nullptr, record, 0, nullptr, nullptr);
  d.show();
  QApplication::processEvents();
  // At most six columns: the boxes stand at no more than six places across.
  std::vector<int> lefts;
  for (int i = 0; i < 40; ++i)
    if (std::find(lefts.begin(), lefts.end(), d.Box(i)->x()) == lefts.end()) lefts.push_back(d.Box(i)->x());
  EXPECT_LE(lefts.size(), 6u);
  // The scrolling checks below mean something only if the grid is larger than its viewport, so the
  // test stops here if it is not.
  ASSERT_TRUE(d.Grid()->m_larger) << "forty wide fields do not fit three quarters of the screen";
  // The last box, out of sight, is brought into the viewport with the focus.
  d.Box(39)->setFocus();
  QApplication::processEvents();
  // The box's position is relative to its parent, so it is mapped into the viewport. Overlapping
  // the visible area is enough; the box need not be wholly inside.
  const QRect inView(d.Box(39)->mapTo(d.Viewport(), QPoint(0, 0)), d.Box(39)->size());
  EXPECT_TRUE(QRect(QPoint(0, 0), d.Viewport()->size()).intersects(inView));
  // The grid moves left as it scrolls, so its x is 0 or less, and its right edge must not come
  // inside that of the viewport.
  EXPECT_LE(d.Grid()->x(), 0);
  EXPECT_GE(d.Grid()->x() + d.Grid()->width(), d.Viewport()->width()) << "no empty strip at the right";
}

}  // namespace
