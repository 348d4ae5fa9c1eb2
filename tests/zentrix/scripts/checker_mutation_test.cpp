// The checker against single faults: both scripts of a whole road are
// correct, and every change in the table below, made to one line of one of
// them, is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "script_test_util.h"
#include "tools/scriptcheck/script_check.h"
#include "zentrix/scripts/distribution_script.h"
#include "zentrix/scripts/process_data.h"
#include "zentrix/scripts/quantity_script.h"

namespace zentrix::scripts {
namespace {

using namespace testing;

// The two scripts of the test road (data/road), made once.
struct RoadScripts {
  // Lines are held without their ends, in the scripts' own GBK bytes. Join puts the ends back.
  std::vector<std::string> distribution, quantity;
};

// The function-local static runs the lambda on the first call only. Later calls return the same
// object by const reference, so a test that wants to change a script has to copy it first.
const RoadScripts& Scripts() {
  static const RoadScripts scripts = [] {
    const auto dir = std::filesystem::path(EFAD_TEST_BINARY_DIR) / "h8jobs" / "checker_mutations";
    // The folder is emptied first so that files of an earlier run cannot mix with the road's
    // source data.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(EFAD_TEST_DATA) / "data" / "road"))
      std::filesystem::copy_file(e.path(), dir / e.path().filename());
    // The prompter and launcher stand in for dialogs and started programs while the scripts are
    // made. The guards are declared after the objects they refer to, so they are destroyed before
    // them.
    platform::ScriptedPrompter prompter;
    platform::RecordingLauncher launcher;
    platform::ScopedPrompter sp(prompter);
    platform::ScopedLauncher sl(launcher);
    // The three steps work on the same folder, one after the other. Their results are not looked
    // at here; the line counts and ok() assertions at the start of the test speak for them.
    PrepareProcessData(dir);
    DistributionScriptRun run(dir);
    run.WriteDistributionTableScript();
    WritePerKmQuantityScript(dir);
    return RoadScripts{Lines(Read(dir, "土石方数量调配表.SCR")), Lines(Read(dir, "路基每公里土石方数量计算表.scr"))};
  }();
  return scripts;
}

// With the default lfAt no index matches and each line, the last included, ends in CR LF. With an
// index, that one line ends in LF alone.
std::string Join(const std::vector<std::string>& lines, std::size_t lfAt = std::string::npos) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i == lfAt ? "\n" : "\r\n");
  return out;
}

// DeleteNext removes the line after the matched one, such as the line that follows an MTEXT.
// LfOnly leaves the text alone and changes only the line's end.
enum class Op { Replace, Delete, DeleteNext, LfOnly };

// from and to default to empty strings, so rows that delete a line or change its end need three
// values only.
struct Mutation {
  bool quantity;       // which script: the quantity script, else the distribution script
  const char* prefix;  // the first line that starts with this (UTF-8) is changed
  Op op;
  const char* from = "";  // Replace: the first occurrence of this in the line ...
  const char* to = "";    // ... becomes this
};

TEST(CheckerMutations, EverySingleFaultIsReported) {
  const RoadScripts& s = Scripts();
  // Without these lower bounds a nearly empty script could reach the table and fail there for the
  // wrong reason.
  ASSERT_GT(s.distribution.size(), 100u);
  ASSERT_GT(s.quantity.size(), 10u);
  {
    // The unchanged scripts must pass first. If they did not, a report on a changed copy would
    // prove nothing about the change.
    auto d = scriptcheck::CheckWholeScript(Join(s.distribution));
    ASSERT_TRUE(d.ok()) << d.ProblemsText();
    auto q = scriptcheck::CheckWholeScript(Join(s.quantity));
    ASSERT_TRUE(q.ok()) << q.ProblemsText();
  }
  // Many rows differ from the right script by one blank, because in a script a blank answers a
  // prompt just as Enter does. Each row must match a line of the road's script, so a change to the
  // road data or the script's wording may need new prefixes here.
  const Mutation mutations[] = {
      {false, "SHELL MD", Op::Delete},
      {false, "SHELL MD", Op::Replace, "调配表 ", "调配表"},
      {false, "LIMITS", Op::Replace, "ZOOM ALL", "ZOOM"},
      {false, "color 4", Op::Replace, "4", "5"},
      {false, "color 4", Op::Replace, " 4", "  4"},
      {false, "style ST", Op::Replace, "宋体     ", "宋体    "},
      {false, "style ST", Op::Replace, "宋体", "黑体"},
      {false, "IMAGE", Op::Replace, "rmtopic", "rmtopix"},
      {false, "IMAGE", Op::Replace, " 500 0", " 500"},
      {false, "TEXT 666", Op::Replace, " 25 0 ", " 25 "},
      {false, "DEL ", Op::Delete},
      {false, "SAVE ", Op::Delete},
      {false, "SAVE ", Op::Replace, "土石方数量调配表\\", "土石方调配表\\"},
      {false, "TEXT 1,-6 ", Op::Replace, ",-6 ", ",-6.0 "},
      {false, "TEXT 1,-6 ", Op::Replace, "TEXT 1,", "TEXT +1,"},
      {false, "TEXT 1,-6 ", Op::Replace, " 2.5 0 ", " 2.5 -0 "},
      {false, "MTEXT ", Op::Replace, " J MC", " J XC"},
      {false, "MTEXT ", Op::DeleteNext},
      {false, "MTEXT ", Op::Replace, " H 2.5 ", " H "},
      {false, "INSERT 路基", Op::Replace, "0,0   ", "0,0  "},
      {false, "INSERT 路基", Op::Replace, "_TK", "_TX"},
      {false, "TEXT 446,33", Op::Replace, " 3 0 1", " 3 0"},
      {false, "color 2", Op::Replace, "2", "8"},
      {false, "LINE 386.1824,", Op::Replace, "LINE 386.1824,", "LINE 386.18240,"},
      {false, "LINE 386.1824,", Op::Replace, ",0 ", ";0 "},
      {false, "INSERT Jiantou", Op::Replace, "Jiantou", "Jiantoo"},
      {false, "_erase", Op::Replace, "-1120 ", "-1120"},
      {false, "_erase", Op::Replace, "620,-700", "620,-0"},
      {false, "ZOOM E", Op::Replace, "ZOOM E", "ZOOM"},
      {false, "SAVEAS", Op::Delete},
      {false, "SAVEAS", Op::Replace, "r14", "r13"},
      {false, "SAVEAS", Op::Replace, "--", "---"},
      {false, "DEL 土石方数量调配表\\12--13公里土石方数量调配表.BAK", Op::Delete},
      {false, "NEW", Op::Replace, "NEW   ", "NEW  "},
      {false, "TEXT 1,-6 ", Op::LfOnly},
      {true, "SAVEAS", Op::Replace, "r14  ", "r14 "},
      {true, "SAVEAS", Op::Replace, "r14  ", "r14   "},
      {true, "SAVEAS", Op::DeleteNext},
      {true, "INSERT TK", Op::Replace, "TK路基", "TK公路"},
      {true, "DEL ", Op::Delete},
      {true, "SHELL MD", Op::Replace, "数量表 ", "数量表"},
      {true, "TEXT 10,33", Op::Replace, " 3.5 0 ", " 3.5 +0 "},
  };
  for (const Mutation& m : mutations) {
    // A fresh copy for each row keeps the changes apart: exactly one is present in the text that
    // is checked.
    std::vector<std::string> lines = m.quantity ? s.quantity : s.distribution;
    const std::string prefix = G(m.prefix);
    std::size_t at = 0;
    while (at < lines.size() && lines[at].compare(0, prefix.size(), prefix) != 0) ++at;
    // The trace names the row, since the expectation at the end of the loop reads the same for all
    // of them.
    SCOPED_TRACE(std::string(m.quantity ? "quantity script, " : "distribution script, ") + m.prefix + ": " + m.from +
                 " -> " + m.to);
    // The search stops at lines.size() when nothing matches, and the assertion then ends the test
    // before lines[at] is used.
    ASSERT_LT(at, lines.size()) << "no such line";
    std::size_t lfAt = std::string::npos;
    switch (m.op) {
      case Op::Replace: {
        const std::string from = G(m.from);
        const std::size_t pos = lines[at].find(from);
        // A row whose text is not in the line must stop here, as replace would throw at npos.
        ASSERT_NE(pos, std::string::npos);
        lines[at].replace(pos, from.size(), G(m.to));
        break;
      }
      case Op::Delete: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at)); break;
      // The matched line must have a line after it, since erase may not be given the end iterator.
      case Op::DeleteNext: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1); break;
      // Nothing in the lines changes here; Join applies the LF when the text is put together
      // below.
      case Op::LfOnly: lfAt = at; break;
    }
    EXPECT_FALSE(scriptcheck::CheckWholeScript(Join(lines, lfAt)).ok());
  }
}

}  // namespace
}  // namespace zentrix::scripts
