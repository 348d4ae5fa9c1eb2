// A list box whose items may carry a key: an item whose text is longer than
// two characters and whose second character is ':' or '.' is chosen by
// pressing its first character, and the list tells its dialog with the
// registered message "CharChangeSel" (wParam the item's index), on which the
// dialog runs its OK step at once.
#pragma once

#include <QListWidget>
#include <string_view>

namespace dialogs {

inline constexpr std::string_view kCharChangeSel = "CharChangeSel";

class KeyedListBox : public QListWidget {
 public:
  explicit KeyedListBox(QWidget* parent = nullptr);
  // The index of the first keyed item whose key is the character (letters
  // without regard to case), or -1.
  int FindKeyedItem(QChar key) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace dialogs
