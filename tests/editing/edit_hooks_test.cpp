/*
 * Calls OnCellEdited first on an empty document with the hook as it stands, then with a capturing
 * lambda put in through ScopedValue, and checks that line and column reach it unchanged.
 */
#include "editing/edit_hooks.h"

#include <gtest/gtest.h>

#include "document/efad_doc.h"
#include "support/test_support.h"

namespace {

TEST(EditHooks, CellFinishingReachesTheInstalledHookOnly) {
  document::CEFADDoc doc;
  editing::OnCellEdited(doc, 3, 7);  // an empty document: nothing to finish
  int seenLine = -1, seenColumn = -1;
  efadtest::ScopedValue<decltype(editing::EditHooks::onCellEdited)> keep(
      editing::TheEditHooks().onCellEdited, [&](document::CEFADDoc&, int line, int column) {
        seenLine = line;
        seenColumn = column;
      });
  editing::OnCellEdited(doc, 3, 7);
  EXPECT_EQ(seenLine, 3);
  EXPECT_EQ(seenColumn, 7);
}

}  // namespace
