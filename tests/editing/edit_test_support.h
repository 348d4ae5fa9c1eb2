// Shared set-up of the editing tests: a document with a recording shell and
// a scripted prompter, GBK lines from fixtures, commands run inside their
// undo records, saving and undoing everything.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "platform/prompter.h"

namespace edittest {

// The bytes of a fixture of tests/editing/data.
std::string ReadFixture(const std::string& name);
// CR LF separated lines (the last CR LF ends the text) as stored lines with
// a hard line end.
std::vector<std::string> SplitFixtureLines(const std::string& bytes);

class EditFixture : public ::testing::Test {
 protected:
  EditFixture();
  ~EditFixture() override;

  // Replaces the text without recording (as a reader would); `lines` are
  // texts without line-end bytes, each given a hard return.
  void SetTexts(const std::vector<std::string>& texts);
  void SetStoredLines(const std::vector<std::string>& lines);
  std::vector<std::string> Texts() const;
  // Runs one command in its undo record at the cursor.
  void Command(const std::function<void()>& command);
  // Undoes every record; the number undone.
  int UndoAll();
  // Saves the document as a plain file and gives its bytes.
  std::string SavedBytes();

  document::RecordingShell shell;
  platform::ScriptedPrompter prompter;
  document::CEFADDoc doc;
  int line = 0;
  int column = 0;

 private:
  document::ScopedShell shellScope_;
  platform::ScopedPrompter prompterScope_;
};

}  // namespace edittest
