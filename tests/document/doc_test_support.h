// A clean program state for document tests: the application state, the main
// window queue, a recording shell and a scripted prompter.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/doc_framework.h"
#include "document/efad_doc.h"
#include "platform/prompter.h"

namespace doctest {

class DocFixture : public ::testing::Test {
 protected:
  DocFixture() : shellScope_(shell), prompterScope_(prompter) {
    document::TheAppState().Reset();
    document::TheMainWindowQueue().Clear();
    document::CommandStatusText() = document::ReadyStatusText();
  }
  ~DocFixture() override {
    document::TheAppState().Reset();
    document::TheMainWindowQueue().Clear();
  }

  // The lines of a document, line-end bytes included.
  static std::vector<std::string> Lines(const document::CEFADDoc& doc) {
    return std::vector<std::string>(doc.m_lines.begin(), doc.m_lines.end());
  }
  // Replaces the text of a document without recording (as a reader would).
  static void SetLines(document::CEFADDoc& doc, const std::vector<std::string>& lines) {
    doc.m_lines.RemoveAll();
    for (const std::string& l : lines) doc.m_lines.Add(l);
    doc.m_lines.ResetModifiedRange();
  }

  document::RecordingShell shell;
  platform::ScriptedPrompter prompter;

 private:
  document::ScopedShell shellScope_;
  platform::ScopedPrompter prompterScope_;
};

}  // namespace doctest

namespace doctest {

// One item of the journal as the tests read it back.
struct JournalItem {
  int kind = 0;
  std::uint32_t back = 0;
  std::vector<std::uint8_t> data;
};
struct JournalRecord {
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> header;
  std::vector<JournalItem> items;
  bool itemsFillRecord = false;  // the items measured end exactly at the record's end
};

// The undoable and redoable records of a document's journal, walked forwards
// through the record sizes and each item's data size.
std::vector<JournalRecord> ReadJournal(const document::CEFADDoc& doc);

}  // namespace doctest
