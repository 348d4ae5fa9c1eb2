// The three table documents, byte for byte, from result tables written here
// in UTF-8 and turned into GBK by iconv. Box-drawing characters, "│" and "～"
// stand before the fixed columns, so positions must count GBK characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/launcher.h"
#include "platform/prompter.h"
#include "zentrix/frontend/documents.h"
#include "zx_test_support.h"

namespace zentrix {
namespace {

using zxtest::Gbk;

// These are raw output bytes, not UTF-8 text, so they are joined to strings already in GBK and
// never passed through Gbk.
const std::string kTitleSize = "\x92\x83";
const std::string kTitleOn = "\x92\x85";
const std::string kTitleOff = "\x92\x8A";
const std::string kTableStart = "\x99\xBC\x88\x83";
const std::string kTextSet = "\x92\x8A\x99\xC1\x9B\x80";
const std::string kGridSet = "\x96\x8A\x99\xBB\x88\x80";
const std::string kSummaryText = "\x92\x8A\x99\xC1";
const std::string kSummaryGrid = "\x99\xBB\x9B\x80";

// Repeats the whole string, so a multi-byte UTF-8 character stays intact. The tests call it before
// Gbk converts the result.
std::string Rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Lines (already GBK) joined with CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  // Every line gets CR LF, the last one too. An empty item therefore stands for a bare CR LF, and
  // an empty list gives an empty file.
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class DocumentsFixture : public zxtest::JobFixture {
 protected:
  void Put(const char* name, const std::string& gbk) { zxtest::WriteFile(job_ / name, gbk); }
  std::string Doc(const char* utf8Name) { return zxtest::ReadFile(job_ / utf8Name); }
  // The word processor was started once, on the full path of `utf8Name`.
  void ExpectOpened(const char* utf8Name) {
    // The ASSERT lines leave only this helper, not the calling test. They guard the index accesses
    // below.
    ASSERT_EQ(launcher_.started().size(), 1u);
    EXPECT_EQ(launcher_.started()[0].program, "EFAD2000.EXE");
    ASSERT_EQ(launcher_.started()[0].args.size(), 1u);
    std::filesystem::path opened = launcher_.started()[0].args[0];
    EXPECT_TRUE(opened.is_absolute());
    // Compares the file itself and not the spelling of its path. The document must exist, or the
    // check throws.
    EXPECT_TRUE(std::filesystem::equivalent(opened, job_ / utf8Name));
  }
  void ExpectMessage(const char* text) {
    // Exactly one message may have been recorded since the last Clear, so a test that provokes a
    // second one must clear the prompter in between.
    ASSERT_EQ(prompter_.asked().size(), 1u);
    EXPECT_EQ(prompter_.asked()[0].text, Gbk(text));
    EXPECT_EQ(prompter_.asked()[0].caption, Gbk("打开文件错误"));
    EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  }
};

TEST_F(DocumentsFixture, ProcessTable) {
  const std::string title = Gbk("调  配  过  程  表");
  // The title starts at character 44 here: 6 of notation, 37 blanks, then the title. The document
  // sets its own indent, 60 blanks for the first such line and 81 for the second.
  const std::string titleLine = "`@D&9`" + Blanks(37) + title + "`@A&17`";
  Put("dpgc.out", Lines({
                      Gbk("┏━━┳━━┓"),
                      Gbk("│K1+100～K1+200│推土机│  120│"),
                      "",
                      Gbk("  第1页"),
                      "^^",
                      Gbk("┗━━┻━━┛"),
                      "a",
                      "b",
                      "c",
                      titleLine,        // line 10
                      titleLine,        // line 11
                      titleLine + " ",  // not the title line: copied
                      Gbk("┏" + Rep("━", 400)),
                  }));
  ASSERT_TRUE(WriteProcessTableDocument(job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_EQ(Doc("路基土石方调配过程表.VTD"), Lines({
                                                 kTableStart + Gbk("┏━━┳━━┓"),
                                                 Gbk("│K1+100～K1+200│推土机│  120│"),
                                                 Gbk("┗━━┻━━┛") + "^^",
                                                 "a",
                                                 "b",
                                                 "c",
                                                 Blanks(59) + " " + kTitleOn + title + kTitleOff,
                                                 Blanks(79) + "  " + kTitleOn + title + kTitleOff,
                                                 titleLine + " ",
                                                 kTableStart + Gbk("┏" + Rep("━", 310)),
                                             }));
  ExpectOpened("路基土石方调配过程表.VTD");
}

TEST_F(DocumentsFixture, ProcessTableMissingEmptyAndTooLong) {
  EXPECT_FALSE(WriteProcessTableDocument(job_.path()));
  ExpectMessage("请先点击“调配”键，生成调配信息后才可输出表格");
  EXPECT_TRUE(launcher_.started().empty());

  prompter_.Clear();
  // Upper case here and lower case in the test above: the table is found either way.
  Put("DPGC.OUT", "");
  // A table that exists but is empty is no error. It gives an empty document, which is still
  // opened.
  ASSERT_TRUE(WriteProcessTableDocument(job_.path()));
  EXPECT_EQ(Doc("路基土石方调配过程表.VTD"), "");
  ExpectOpened("路基土石方调配过程表.VTD");

  // Forgets the start just checked, so that the last line can prove the refused table started
  // nothing.
  launcher_.Clear();
  std::string many;
  // 300001 lines are too many. The refusal shows the same message as a missing table.
  for (int i = 0; i < 300001; ++i) many += "a\r\n";
  Put("DPGC.OUT", many);
  EXPECT_FALSE(WriteProcessTableDocument(job_.path()));
  ExpectMessage("请先点击“调配”键，生成调配信息后才可输出表格");
  EXPECT_EQ(Doc("路基土石方调配过程表.VTD"), "") << "the earlier document stays whole";
  EXPECT_TRUE(launcher_.started().empty());
}

class QuantityFixture : public DocumentsFixture {
 protected:
  const std::string title = Gbk("路 基 土 石 方 数 量 计 算 表");
  // Built from the title above, so the two members must keep this order. The count is 6 of
  // notation, 40 bars and 19 of title.
  const std::string titleLine = "`@D&9`" + Gbk(Rep("│", 40)) + title;  // 65 characters
  // 190 characters but 284 bytes: 9 + 91 + 90 characters, of which 94 take two bytes. What follows
  // starts at character 191, and a count in bytes would miss it.
  const std::string prefix190 = Gbk("│K1+200│～" + Rep("～", 91) + Rep("9", 90));
  // 244 characters in 366 bytes. The sign that PutTables expects to be replaced follows six
  // characters later, at character 251.
  const std::string prefix244 = Gbk(Rep("│", 122) + Rep("8", 122));
  // The four machine rows are 44 to 47 characters long, so each must be cut. The expected document
  // keeps 30 characters of each.
  const std::string dozer = Gbk("推土机│" + Rep("～", 40));
  const std::string scraper = Gbk("铲运机│" + Rep("～", 40));
  const std::string truck = Gbk("汽  车│" + Rep("～", 40));
  const std::string more = Gbk("      │" + Rep("～", 40));

  void PutTables() {
    // Chainages 1200 and 3000 give kilometres 1 and 2, because an end on a whole kilometre does
    // not open the next one. Hence just DP1 and DP2 are needed.
    Put("LJTSFBSJ.DAT",
        "1200,\"K1+200\"" + std::string(17, ',') + "\r\n3000,\"K3+000\"" + std::string(17, ',') + "\r\n");
    Put("DP1.OUT", Lines({
                       "`@A&17`",
                       Blanks(8) + "x",
                       titleLine,
                       Gbk("`@A`单位：立方米"),
                       prefix190 + "`+3!`" + Gbk(Rep("│", 40)),
                       prefix244 + Gbk("第1Km 增运XYZ"),
                       Gbk("`@S&1`┏━━━┓"),
                       "`zz",  // a notation of no rule
                       dozer,
                       more,
                       scraper,
                       more,
                       truck,
                       more,
                   }));
    Put("dp2.out", Lines({"x", "y", titleLine, "z", titleLine, Gbk("推土机 a"), Gbk("汽  车 b")}));
  }
};

TEST_F(QuantityFixture, EveryKilometreOfTheJob) {
  PutTables();
  // If this table were read, its text would show up in the document and the comparison would fail.
  Put("DP3.OUT", "not read: kilometre 3 is beyond the job\r\n");
  ASSERT_TRUE(WriteQuantityTableDocument(job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  const std::string head30 = Gbk("│" + Rep("～", 26));
  // Machine rows are cut to 30 characters and joined in pairs: "推土机" + "│" + 26 waves, then 6
  // blanks + "│" + 23 waves. After the `+3!` notation 30 of 40 bars remain. "运" becomes " 0", two
  // bytes for two bytes, so the columns keep their width. The same title line gets 70, 105 or 60
  // blanks depending on where it stands, and an empty line follows it each time.
  EXPECT_EQ(Doc("路基土石方数量计算表(含调配示意).VTD"),
            Lines({
                Blanks(70) + kTitleSize + title + kTextSet,
                "",
                kTextSet + Gbk("单位：立方米"),
                prefix190 +
                    "\x94\x86"
                    "3"
                    "\x94\x87" +
                    Gbk(Rep("│", 30)),
                kGridSet + prefix244 + Gbk("第1Km 增 0XYZ") + kGridSet,
                kGridSet + Gbk("┏━━━┓") + kGridSet,
                Gbk("推土机") + head30 + Gbk("      │" + Rep("～", 23)),
                Gbk("铲运机") + head30 + Gbk("      │" + Rep("～", 23)),
                Gbk("汽  车│" + Rep("～", 25)) + Gbk("      │" + Rep("～", 23)),
                kGridSet + "x" + kGridSet,
                kGridSet + "y" + kGridSet,
                Blanks(105) + kTitleSize + title + kTextSet,
                "",
                kGridSet + "z" + kGridSet,
                "^^",
                Blanks(60) + kTitleSize + title + kTextSet,
                "",
                Gbk("推土机 a汽  车 b"),
            }));
  ExpectOpened("路基土石方数量计算表(含调配示意).VTD");
}

TEST_F(QuantityFixture, MissingKilometreTableStopsWithoutOpening) {
  PutTables();
  Put("路基土石方数量计算表(含调配示意).VTD", "earlier");
  // The first kilometre's table is still there, so the failure comes at the second one. The
  // earlier document must survive even then.
  std::filesystem::remove(job_ / "dp2.out");
  EXPECT_FALSE(WriteQuantityTableDocument(job_.path()));
  ExpectMessage("请先点击“调配”键，生成调配信息后才可输出表格");
  EXPECT_TRUE(launcher_.started().empty());
  EXPECT_EQ(Doc("路基土石方数量计算表(含调配示意).VTD"), "earlier");
}

TEST_F(QuantityFixture, MissingStationTableStopsWithoutOpening) {
  // The kilometre range comes from the station table, so a kilometre table alone is not enough.
  Put("DP1.OUT", "x\r\n");
  EXPECT_FALSE(WriteQuantityTableDocument(job_.path()));
  ExpectMessage("请先点击“调配”键，生成调配信息后才可输出表格");
  EXPECT_TRUE(launcher_.started().empty());
  EXPECT_FALSE(std::filesystem::exists(job_ / "路基土石方数量计算表(含调配示意).VTD"));
}

TEST_F(QuantityFixture, NoKilometreGivesAnEmptyDocument) {
  // No stations give the empty range 0 to -1, so no kilometre table is asked for and none needs to
  // exist.
  Put("ljtsfbsj.dat", "");
  ASSERT_TRUE(WriteQuantityTableDocument(job_.path()));
  EXPECT_EQ(Doc("路基土石方数量计算表(含调配示意).VTD"), "");
  ExpectOpened("路基土石方数量计算表(含调配示意).VTD");
}

TEST_F(DocumentsFixture, PerKmTable) {
  const std::string title = Gbk("路 基 每 公 里 土 石 方 数 量 计 算 表");
  Put("DYGLTSFB.OUT", Lines({
                          "`@A`dropped",
                          "`<%0`x",
                          "`@A&8`",
                          "`@D&18`y",
                          Gbk("`@S&1`│～│12"),
                          Gbk(Rep("│", 37)) + title,
                          Gbk(Rep("│", 36) + Rep("━", 20)),
                          Gbk("       合计│～"),
                          Gbk("│K1│～│ 100"),
                          "`end",
                          "after the end",
                      }));
  ASSERT_TRUE(WritePerKmTableDocument(job_.path()));
  // The first four source lines leave one line, the text setting alone. The title loses its 37
  // bars and gains an empty line, the ruled line after it is dropped, and nothing from "`end" on
  // is copied. The total row gets the text setting, the other rows the grid setting.
  EXPECT_EQ(Doc("路基公里土石方数量表.vtd"), Lines({
                                                 kSummaryText,
                                                 kSummaryGrid + Gbk("│～│12"),
                                                 Blanks(79) + kTitleSize + title,
                                                 "",
                                                 kSummaryText + Gbk("       合计│～"),
                                                 kSummaryGrid + Gbk("│K1│～│ 100"),
                                             }));
  ExpectOpened("路基公里土石方数量表.vtd");
}

TEST_F(DocumentsFixture, PerKmTableMissing) {
  EXPECT_FALSE(WritePerKmTableDocument(job_.path()));
  ExpectMessage("请运行213生成公里土石方数据后才输出表格");
  EXPECT_TRUE(launcher_.started().empty());
}

TEST_F(DocumentsFixture, WordProcessorMissingIsAFailure) {
  // Makes the start fail after the table was read without trouble. A false result therefore does
  // not mean that no document was written.
  launcher_.SetMissing("EFAD2000.EXE");
  Put("DPGC.OUT", "a\r\n");
  EXPECT_FALSE(WriteProcessTableDocument(job_.path()));
  ExpectMessage("请先点击“调配”键，生成调配信息后才可输出表格");
  EXPECT_EQ(Doc("路基土石方调配过程表.VTD"), "a\r\n") << "the document is written before the start";
}

}  // namespace
}  // namespace zentrix
