/*
 * Runs hand-built macros through RunMacro and compares the calls that reach a recording executor.
 * A macro is a row of 16-bit units, low byte first, closed by a zero unit. kStringCommand is
 * followed by a byte count and the text itself, padded to an even length. The recorder notes a
 * command as its two characters and a typed character as "type" plus its bytes, so one list shows
 * both kinds in order.
 */
#include "app/profile/macro_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/app_services.h"
#include "platform/cp936.h"

namespace app {
namespace {

using platform::G;

std::vector<std::uint8_t> Units(std::initializer_list<std::uint16_t> units) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t u : units) {
    bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return bytes;
}

// The text must have at least two characters. The first goes into the high byte, so "01" lies in
// the macro as '1', '0'.
CommandCode CodeOf(const char* text) { return MakeCommandCode(text[0], text[1]); }

class MacroRunnerTest : public ::testing::Test {
 protected:
  document::RecordingShell shell_;
  // Takes a reference to shell_, so it must be declared after it and is destroyed before it.
  document::ScopedShell scoped_{shell_};
  RecordingExecutor text_;
};

TEST_F(MacroRunnerTest, LiteralTextIsTypedCharacterByCharacter) {
  // "I9", 3, "a" and a two-byte character, then the padding byte.
  const std::string zhong = G("中");
  // The count is in bytes, not characters: 1 + 2 = 3. The padding quote is not counted, yet it
  // must be stepped over to find "01" at an even offset.
  std::vector<std::uint8_t> macro = Units({kStringCommand, 3});
  macro.insert(macro.end(), {'a', static_cast<std::uint8_t>(zhong[0]), static_cast<std::uint8_t>(zhong[1]), '\''});
  const auto tail = Units({CodeOf("01"), 0});
  macro.insert(macro.end(), tail.begin(), tail.end());
  RunMacro(macro, text_);
  EXPECT_EQ(text_.calls, (std::vector<std::string>{"type a", "type " + zhong, "01"}));
}

TEST_F(MacroRunnerTest, LeadByteAtTheEndOfATextIsNotTyped) {
  std::vector<std::uint8_t> macro = Units({kStringCommand, 2});
  // 0xD6 opens a two-byte character, but the count of 2 ends right after it. It is dropped rather
  // than paired with the first byte of "02", which still runs as a command.
  macro.insert(macro.end(), {'x', 0xD6});
  const auto tail = Units({CodeOf("02"), 0});
  macro.insert(macro.end(), tail.begin(), tail.end());
  RunMacro(macro, text_);
  EXPECT_EQ(text_.calls, (std::vector<std::string>{"type x", "02"}));
}

TEST_F(MacroRunnerTest, EveryUnitGoesToTheWindowActiveAtThatMoment) {
  // The first command makes the page window active; the second goes there.
  RecordingExecutor page;
  MacroExecutor* active = &text_;
  struct Switching : MacroExecutor {
    RecordingExecutor* target;
    // Points at the test's own variable, since a local struct cannot capture it.
    MacroExecutor** active;
    MacroExecutor* next;
    void ExecuteCommand(CommandCode code) override {
      target->ExecuteCommand(code);
      *active = next;
    }
    void InsertTextAtCaret(std::string_view c) override { target->InsertTextAtCaret(c); }
  } switching;
  switching.target = &text_;
  switching.active = &active;
  switching.next = &page;
  active = &switching;
  // The callable is asked again for each unit. The first "01" reaches text_ through switching,
  // which then sets active to page, so the second "01" lands there.
  RunMacro(Units({CodeOf("01"), CodeOf("01"), 0}), [&]() -> MacroExecutor& { return *active; });
  EXPECT_EQ(text_.calls, (std::vector<std::string>{"01"}));
  EXPECT_EQ(page.calls, (std::vector<std::string>{"01"}));
}

TEST_F(MacroRunnerTest, StatusTextStartsReadyAndIsShownAfterwards) {
  document::CommandStatusText() = "stale";
  struct Reporting : RecordingExecutor {
    void ExecuteCommand(CommandCode code) override {
      // Read before the status is set to "done", so it holds what RunMacro put there in place of
      // "stale".
      seen = document::CommandStatusText();
      RecordingExecutor::ExecuteCommand(code);
      document::CommandStatusText() = "done";
    }
    std::string seen;
  } reporting;
  RunMacro(Units({CodeOf("55"), 0}), reporting);
  EXPECT_EQ(reporting.seen, G("^1就绪!  呼出菜单可使用 Esc 键"));
  EXPECT_EQ(shell_.statusText, "done");
}

TEST_F(MacroRunnerTest, DamagedMacrosStopAtTheirEnd) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // A count that runs past the bytes types what is there.
      {[] {
         auto m = Units({kStringCommand, 40});
         m.push_back('q');
         return m;
       }(),
       {"type q"}},
      // "I9" as the last unit, without a count.
      {Units({CodeOf("01"), kStringCommand}), {"01"}},
      // No closing unit.
      {Units({CodeOf("01"), CodeOf("02")}), {"01", "02"}},
      // An odd byte at the end.
      {{'1', '0', '2'}, {"01"}},
  };
  // A fresh recorder for each case keeps the calls of one macro out of the next comparison.
  for (const Case& c : cases) {
    RecordingExecutor e;
    RunMacro(c.bytes, e);
    EXPECT_EQ(e.calls, c.calls);
  }
}

}  // namespace
}  // namespace app
