// The search dialog as the search sees it, without a window: no lists kept,
// no settings written. Shared by the editing tests and the benchmarks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editing/search_replace.h"

namespace testsupport {

class QuietSearchDialog : public editing::SearchDialogControls {
 public:
  std::vector<std::string> ListItems(editing::SearchList) const override { return {}; }
  void SetListItems(editing::SearchList, const std::vector<std::string>&) override {}
  void SelectItem(editing::SearchList, int) override {}
  void SetEditText(editing::SearchList, std::string_view, bool) override {}
  void SetCheck(editing::SearchCheck, bool) override {}
  void MoveOutOfRange(int, int) override {}
};

}  // namespace testsupport
