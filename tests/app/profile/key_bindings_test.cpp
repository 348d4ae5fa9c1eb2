/*
 * Feeds keys one at a time to a binding table, as typing does. MatchKey returns 0 when a sequence
 * is complete, the number of bindings still possible while more keys are needed, and -1 when none
 * fits. The table keeps the pending keys between calls, so each press depends on those before it.
 * The remaining tests cover which sequences can stand side by side, the order of the entries and
 * the closing unit of a stored macro.
 */
#include "app/profile/key_bindings.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cp936.h"

namespace app {
namespace {

constexpr KeyCode F1 = 0x3B70;
constexpr KeyCode CtrlK = 0x254B | kKeyCtrl;
constexpr KeyCode CtrlB = 0x3042 | kKeyCtrl;
constexpr KeyCode CtrlC = 0x2E43 | kKeyCtrl;
constexpr KeyCode CtrlL = 0x264C | kKeyCtrl;
constexpr KeyCode CtrlX = 0x2D58 | kKeyCtrl;
constexpr KeyCode CtrlY = 0x1559 | kKeyCtrl;

class KeyBindingsTest : public ::testing::Test {
 protected:
  // Binds the keys to a new macro and expects the table to accept them, so it is not for sequences
  // that clash. The number of macros already stored becomes the first byte, which keeps the macros
  // of a test different in content.
  const Macro* Bind(KeySequence keys) {
    const std::uint8_t code[2] = {static_cast<std::uint8_t>(macros_.GetCount()), '0'};
    const Macro* macro = macros_.Add(code);
    EXPECT_EQ(table_.AddBinding(keys, macro, -1), 1);
    return macro;
  }
  // Clears both outputs first, so that what a test reads afterwards comes from this key and not
  // from an earlier match.
  int Press(KeyCode key) {
    macro_ = nullptr;
    first_ = -1;
    return table_.MatchKey(key, macro_, first_);
  }

  // The bindings point to macros handed out by this store; declared first, it is destroyed after
  // the table.
  MacroStore macros_;
  KeyBindingTable table_;
  const Macro* macro_ = nullptr;
  int first_ = -1;
};

TEST_F(KeyBindingsTest, SingleKeysAndPendingSequences) {
  const Macro* f1 = Bind({F1, 0, 0, 0});
  const Macro* kb = Bind({CtrlK, CtrlB, 0, 0});

  EXPECT_EQ(Press(F1), 0);
  EXPECT_EQ(macro_, f1);

  EXPECT_EQ(Press(CtrlK), 1);
  EXPECT_EQ(table_.FormatPendingKeys(), "Ctrl+K");
  // Holding the key down does not advance the sequence.
  EXPECT_EQ(Press(CtrlK | kKeyRepeat), 1);
  EXPECT_EQ(table_.FormatPendingKeys(), "Ctrl+K");
  EXPECT_EQ(Press(CtrlB), 0);
  EXPECT_EQ(macro_, kb);
  EXPECT_EQ(table_.FormatPendingKeys(), "");

  EXPECT_EQ(Press(CtrlK), 1);
  EXPECT_EQ(Press(CtrlX), -1);
  EXPECT_EQ(table_.FormatPendingKeys(), "");
  // The reset sequence starts afresh: F1 alone completes.
  EXPECT_EQ(Press(F1), 0);
  EXPECT_EQ(macro_, f1);
  // A repeated key with nothing pending is an ordinary press.
  EXPECT_EQ(Press(F1 | kKeyRepeat), 0);
  EXPECT_EQ(macro_, f1);
}

TEST_F(KeyBindingsTest, CandidatesShareTheKeysTypedSoFar) {
  Bind({CtrlK, CtrlB, 0, 0});
  const Macro* kc = Bind({CtrlK, CtrlC, 0, 0});
  Bind({CtrlL, CtrlC, 0, 0});
  EXPECT_EQ(Press(CtrlK), 2);
  // Entries sort by key value, and 0x2E43 is below 0x3042: Ctrl+K,Ctrl+C stands at 0,
  // Ctrl+K,Ctrl+B at 1 and Ctrl+L,Ctrl+C at 2. The two candidates therefore start at 0.
  EXPECT_EQ(first_, 0);
  EXPECT_EQ(table_.FormatPendingKeys(), "Ctrl+K");
  EXPECT_EQ(PendingKeysStatusText(table_, 2), platform::G("^4Ctrl+K 还需继续敲键[可选数=2]"));
  EXPECT_EQ(Press(CtrlC), 0);
  EXPECT_EQ(macro_, kc);
}

TEST_F(KeyBindingsTest, LaterBindingsWithTheSameKeyAtAPlaceAreNoCandidates) {
  // After Ctrl+K, Ctrl+C only Ctrl+K,Ctrl+C,X is possible; Ctrl+L,Ctrl+C,Y
  // follows it in the order but began with another key.
  Bind({CtrlK, CtrlC, CtrlX, 0});
  Bind({CtrlL, CtrlC, CtrlY, 0});
  EXPECT_EQ(Press(CtrlK), 1);
  EXPECT_EQ(Press(CtrlC), 1);
  EXPECT_EQ(Press(CtrlY), -1);
  EXPECT_EQ(macro_, nullptr);
}

TEST_F(KeyBindingsTest, FourKeySequenceCompletesOnItsFourthKey) {
  // All four places are in use, so no zero marks the end and completion cannot depend on finding
  // one.
  const Macro* m = Bind({CtrlK, CtrlK, CtrlB, CtrlK});
  Bind({CtrlK, CtrlK, CtrlB, CtrlC});
  EXPECT_EQ(Press(CtrlK), 2);
  EXPECT_EQ(Press(CtrlK), 2);
  EXPECT_EQ(Press(CtrlB), 2);
  EXPECT_EQ(table_.FormatPendingKeys(), "Ctrl+K,Ctrl+K,Ctrl+B");
  EXPECT_EQ(Press(CtrlK), 0);
  EXPECT_EQ(macro_, m);
}

TEST_F(KeyBindingsTest, EqualAndPrefixRelatedSequencesAreRefused) {
  struct Case {
    KeySequence first;
    KeySequence second;
    int added;
  };
  // A sequence that begins another is refused whichever came first: the shorter would complete at
  // its last key and the longer could never be typed.
  const Case cases[] = {
      {{F1, 0, 0, 0}, {F1, 0, 0, 0}, 0},
      {{CtrlK, 0, 0, 0}, {CtrlK, CtrlB, 0, 0}, 0},
      {{CtrlK, CtrlB, 0, 0}, {CtrlK, 0, 0, 0}, 0},
      {{CtrlK, CtrlB, 0, 0}, {CtrlK, CtrlB, CtrlC, CtrlX}, 0},
      {{CtrlK, CtrlB, 0, 0}, {CtrlK, CtrlC, 0, 0}, 1},
      {{CtrlK, CtrlB, 0, 0}, {CtrlB, CtrlK, 0, 0}, 1},
      // Auto-repeat and bits above the binding's 20 never count.
      {{F1, 0, 0, 0}, {F1 | kKeyRepeat, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    KeyBindingTable table;
    ASSERT_EQ(table.AddBinding(c.first, nullptr, 1), 1);
    EXPECT_EQ(table.AddBinding(c.second, nullptr, 2), c.added);
    EXPECT_EQ(table.GetCount(), 1 + c.added);
    // The first binding stays.
    EXPECT_EQ(table.GetEntry(table.FindPosition(c.first))->keys, c.first);
  }
}

TEST_F(KeyBindingsTest, EntriesStayOrdered) {
  // Bound out of order on purpose. By value the Ctrl+K entries must end up as Ctrl+X (0x2D58),
  // Ctrl+C (0x2E43), Ctrl+B (0x3042).
  const std::vector<KeySequence> keys = {
      {CtrlL, 0, 0, 0},     {F1, 0, 0, 0},     {CtrlK, CtrlC, 0, 0},
      {CtrlK, CtrlB, 0, 0}, {0x1234, 0, 0, 0}, {CtrlK, CtrlX, CtrlY, 0},
  };
  for (const KeySequence& k : keys) Bind(k);
  ASSERT_EQ(table_.GetCount(), 6);
  for (int i = 1; i < table_.GetCount(); ++i) EXPECT_LT(table_.GetEntry(i - 1)->keys, table_.GetEntry(i)->keys);
  for (const KeySequence& k : keys) EXPECT_EQ(table_.GetEntry(table_.FindPosition(k))->keys, k);
  // For keys that are not bound, the position is where they would go: 0x1000 before 0x1234 at 0,
  // 0xFFFFF after the last entry at 6.
  EXPECT_EQ(table_.FindPosition({0x1000, 0, 0, 0}), 0);
  EXPECT_EQ(table_.FindPosition({0xFFFFF, 0, 0, 0}), 6);
  EXPECT_EQ(table_.GetEntry(6), nullptr);
  EXPECT_EQ(table_.GetMacro(-1), nullptr);
  // Outside the table the level is 0, which is not the -1 that Bind gives its entries.
  EXPECT_EQ(table_.GetMenuLevel(6), 0);
  EXPECT_EQ(table_.GetMenuLevel(0), -1);
}

TEST(MacroStore, AddsAClosingUnit) {
  MacroStore store;
  const std::uint8_t bytes[] = {'1', '0', '2', '0'};
  const Macro* m = store.Add(bytes);
  EXPECT_EQ(*m, (Macro{'1', '0', '2', '0', 0, 0}));
}

}  // namespace
}  // namespace app
