/*
 * Checks that message boxes and input requests reach whichever prompter is installed for the
 * current scope. One prompter replays queued answers and records what was asked; the other writes
 * to a stream. Each test installs its prompter through a scope object before asking anything.
 */
#include <gtest/gtest.h>

#include "platform/prompter.h"

using namespace platform;

TEST(Prompter, ScriptAnswersThenDefaultsAndRecords) {
  ScriptedPrompter p;
  ScopedPrompter scope(p);
  p.Answer(IDNO);
  EXPECT_EQ(ShowMessage("q1", "t", MB_YESNO | MB_ICONQUESTION), IDNO);
  // The one queued answer went to q1, so the style decides: the second button of Yes/No/Cancel is
  // No, and q3, with no default flag, gets Yes.
  EXPECT_EQ(ShowMessage("q2", "t", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(ShowMessage("q3", "t", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(AfxMessageBox("e", MB_OK | MB_ICONSTOP), IDOK);
  EXPECT_EQ(CurrentPrompter().InputBox("name", "t", "x"), std::nullopt);
  p.AnswerInput("typed");
  EXPECT_EQ(CurrentPrompter().InputBox("name", "t", "x"), "typed");
  // Four messages and two inputs, counting the cancelled one.
  ASSERT_EQ(p.asked().size(), 6u);
  EXPECT_EQ(p.asked()[0].text, "q1");
  EXPECT_EQ(p.asked()[3].style, MB_OK | MB_ICONSTOP);
  EXPECT_TRUE(p.asked()[5].isInput);

  // A masked entry answers from the same script and is recorded as one,
  // without its answer.
  p.AnswerInput("secret");
  EXPECT_EQ(CurrentPrompter().PasswordBox("password", "t"), "secret");
  EXPECT_EQ(CurrentPrompter().PasswordBox("password", "t"), std::nullopt);
  ASSERT_EQ(p.asked().size(), 8u);
  EXPECT_TRUE(p.asked()[6].isPassword);
  EXPECT_EQ(p.asked()[6].text, "password");
}

TEST(Prompter, ScopeRestoresPrevious) {
  ScriptedPrompter outer, inner;
  ScopedPrompter a(outer);
  {
    ScopedPrompter b(inner);
    ShowMessage("in", "", MB_OK);
  }
  // Leaving the block destroyed b, so this message lands in outer.
  ShowMessage("out", "", MB_OK);
  EXPECT_EQ(inner.asked().size(), 1u);
  EXPECT_EQ(outer.asked().size(), 1u);
}

// A job nobody watches: each message is one line of UTF-8 on the stream,
// each question takes its default answer, input is cancelled.
TEST(Prompter, StreamPrompterWritesLinesAndTakesDefaults) {
  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  StreamPrompter p(stream);
  ScopedPrompter scope(p);
  // The GBK bytes come out as UTF-8, CR and LF each become a space, and the empty title is
  // replaced by EFAD2000.
  EXPECT_EQ(ShowMessage("\xB4\xF2\xD3\xA1\r\n"
                        "stop",
                        "", MB_OK | MB_ICONSTOP),
            IDOK);  // 打印
  EXPECT_EQ(ShowMessage("go on?", "T", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(p.InputBox("name", "T", "x"), std::nullopt);
  // A stream must be repositioned between writing and reading; this also flushes the pending
  // lines.
  std::rewind(stream);
  char buffer[256] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, n), "EFAD2000: \xE6\x89\x93\xE5\x8D\xB0  stop\nT: go on?\nT: name\n");
}
