// The record entry dialog: the fields of a record as rows of labelled
// drop-down boxes on a panel that may be larger than its visible area.
// Through its caller's callbacks it writes the record, moves to the previous
// or next record, inserts and searches by example; without callbacks it is a
// plain form whose edited values stay in the record.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace database {
class DbfRecord;
}

namespace dialogs {

class RecordEntryDialog;
class FieldGrid;

// What the navigation callback is asked.
struct RecordEntryRequest {
  int code = 0;  // -1 write, 1 previous, 2 next, 3 insert above, 4 search
  int currentRecord = 0;
  std::vector<std::uint8_t> searchMask;  // one byte a field, in search mode
  int searching = 0;                     // 1 while searching
  database::DbfRecord* record = nullptr;
  RecordEntryDialog* dialog = nullptr;
  // Set by the callback when a write (code -1) failed: the dialog says so
  // and stays open with the values the user entered.
  int writeFailed = 0;
};

struct RecordEntryFillRequest {
  int kind = 1;
  int field = 0;
  int currentRecord = 0;
  database::DbfRecord* record = nullptr;
};

// A drop-down box with an edit field that hands the navigation keys to its
// panel.
class CArrowMoveComboBox : public QComboBox {
 public:
  CArrowMoveComboBox(int id, FieldGrid* grid, QWidget* parent);
  int Id() const { return id_; }
  bool m_listFilled = false;
  // The box's text at the top of its list unless empty or there already.
  void KeepTypedText();
  void showPopup() override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  int id_;
  FieldGrid* grid_;
};

// The panel the fields are drawn on; it moves inside its viewport.
class FieldGrid : public QWidget {
 public:
  FieldGrid(RecordEntryDialog& dialog, QWidget* viewport);
  void SetBoxes(std::vector<CArrowMoveComboBox*> boxes) { boxes_ = std::move(boxes); }
  // Focus movement for Enter, Tab, arrows, Ctrl+Home and Ctrl+End (the
  // virtual key codes 13, 37..40, 36, 35).
  void ArrowMove(int key, CArrowMoveComboBox* from);
  // Moves the panel so that the box lies in the viewport.
  void ActivateBox(CArrowMoveComboBox* box);
  void Undo(CArrowMoveComboBox* box);
  void Fill(CArrowMoveComboBox* box);
  void InputOk(CArrowMoveComboBox* box);
  void MoveRecord(int key, CArrowMoveComboBox* box);
  bool m_larger = false;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CArrowMoveComboBox* BoxById(int id) const;
  // The panel's place kept so that no empty strip shows in the viewport.
  QPoint Clamped(QPoint topLeft) const;

  RecordEntryDialog& dialog_;
  std::vector<CArrowMoveComboBox*> boxes_;
  QPoint dragStart_;
  QRect dragRect_;
  bool dragging_ = false;
};

class RecordEntryDialog : public QDialog {
 public:
  using NavigateCallback = std::function<int(void* owner, RecordEntryRequest& request)>;
  using FillCallback = std::function<void(void* owner, CArrowMoveComboBox& box, RecordEntryFillRequest& request)>;

  // caption: GBK window title, empty for none.
  RecordEntryDialog(std::string caption, void* owner, database::DbfRecord& record, int currentRecord, FillCallback fill,
                    NavigateCallback navigate, QWidget* parent = nullptr);
  ~RecordEntryDialog() override;

  struct Button {
    int id;
    bool shown;
    std::string text;  // GBK, empty: the dialog's own text
  };
  // In the order 1 write, 2 cancel, 6 previous, 7 next, 10 search, 8 insert.
  std::array<Button, 6> m_buttons;
  Button* FindButton(int id);
  // Shows or hides a button and sets its text (empty keeps its own).
  void SetButton(int id, bool shown, std::string text = {});

  int m_currentRecord = 0;
  int m_minWidth = 8;
  int m_closeAfterWrite = 1;
  int m_searchFailed = 0;
  int m_mode = 0;  // 0 editing, 1 entering search values, 2 searching

  // The window title as GBK text (callbacks may change it).
  std::string Title() const;
  void SetTitle(std::string_view gbk);

  // The dialog's box of field i, the button of a command id.
  CArrowMoveComboBox* Box(int field) const;
  QPushButton* ButtonWidget(int id) const;
  QWidget* Viewport() const { return viewport_; }
  FieldGrid* Grid() const { return grid_; }

  // --- what the panel hands on ---
  void OnUndo(int field);
  void OnFill(int field);
  void OnInputOk(int field);
  void OnMoveRecord(int key);

  // --- the buttons ---
  void OnWrite();
  void OnCancel();
  void OnMove(int code);
  void OnSearch();

 protected:
  void setVisible(bool visible) override;
  void reject() override { OnCancel(); }
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildLayout();
  void LoadValues(bool save);
  void StoreValues();
  bool RecordChanged() const;
  // The save question before moving or searching: false when cancelled.
  bool AskToSave();
  int Navigate(int code, int searching);
  void RestoreButtons();
  QString ButtonText(const Button& b) const;

  std::string caption_;
  std::string rememberedTitle_;
  void* owner_;
  database::DbfRecord& record_;
  FillCallback fill_;
  NavigateCallback navigate_;
  std::vector<std::string> savedTexts_;
  std::vector<std::string> searchValues_;
  std::vector<std::uint8_t> searchMask_;
  QWidget* frame_ = nullptr;
  QWidget* viewport_ = nullptr;
  FieldGrid* grid_ = nullptr;
  std::vector<QLabel*> labels_;
  std::vector<CArrowMoveComboBox*> boxes_;
  std::vector<QPushButton*> buttonWidgets_;
  bool built_ = false;
  bool ending_ = false;
  bool writeFailed_ = false;  // the last write request failed
};

}  // namespace dialogs
