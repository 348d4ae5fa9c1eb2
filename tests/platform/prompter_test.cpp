#include <gtest/gtest.h>

#include "platform/prompter.h"

using namespace platform;

TEST(Prompter, ScriptAnswersThenDefaultsAndRecords) {
  ScriptedPrompter p;
  ScopedPrompter scope(p);
  p.Answer(IDNO);
  EXPECT_EQ(ShowMessage("q1", "t", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(ShowMessage("q2", "t", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(ShowMessage("q3", "t", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(AfxMessageBox("e", MB_OK | MB_ICONSTOP), IDOK);
  EXPECT_EQ(CurrentPrompter().InputBox("name", "t", "x"), std::nullopt);
  p.AnswerInput("typed");
  EXPECT_EQ(CurrentPrompter().InputBox("name", "t", "x"), "typed");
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
  ShowMessage("out", "", MB_OK);
  EXPECT_EQ(inner.asked().size(), 1u);
  EXPECT_EQ(outer.asked().size(), 1u);
}
