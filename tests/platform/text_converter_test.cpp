// The office converter's bridge: which files it takes for its formats, how
// a spreadsheet's table becomes RTF, and how the converter program is run
// (arguments as a list, a private folder, a time limit), with stand-in
// programs written here.
#include "platform/text_converter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "platform/cp936.h"
#include "platform/files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::G;

class TextConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("efad_converter_" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Write(const std::string& name, const std::string& bytes, bool executable = false) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    if (executable) fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  fs::path dir_;
};

TEST_F(TextConverterTest, FormatsAreKnownByTheirFirstBytes) {
  const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest", 12);
  struct Case {
    std::string head;
    const char* ext;
    bool fits;
  };
  const Case cases[] = {
      {compound, "doc", true},           {compound, "xls", true},         {compound, "wps", true},
      {"plain WPS text", "wps", false},  {"PK\x03\x04zip", "docx", true}, {compound, "docx", false},
      {"\x31\xBE\x00\x00", "wri", true}, {"{\\rtf1", "doc", false},       {"<html>", "htm", true},
      {compound, "txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LooksLikeFormat(c.head, c.ext), c.fits) << c.ext << " " << c.head;
}

TEST_F(TextConverterTest, TableBecomesRtfWithTabsAndUnicode) {
  const std::string rtf = platform::TableTextToRtf("\xEF\xBB\xBF名称\t数量\n\"a\tb\"\t{x}\\\n\xF0\x9F\x98\x80\n");
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("\\u21517?\\u31216?\\tab \\u25968?\\u-28209?\\par"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("a\\tab b\\tab \\{x\\}\\\\\\par"), std::string::npos) << "the quotes of a cell go: " << rtf;
  EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos) << "a character beyond 16 bits as two halves";
}

TEST_F(TextConverterTest, WithoutTheProgramNothingIsConvertedAndTheMissingPartIsNamed) {
  platform::OfficeTextConverter missing(dir_ / "no_soffice");
  EXPECT_TRUE(missing.Formats().empty());
  EXPECT_NE(missing.Missing().find("LibreOffice"), std::string::npos);
  const fs::path doc = Write("a.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_FALSE(missing.IsFormatCorrect(doc, "doc"));
  std::string rtf, message;
  EXPECT_FALSE(missing.ToRtf(doc, rtf, message));
  EXPECT_EQ(message, missing.Missing());
  EXPECT_TRUE(platform::CurrentTextConverter().Formats().empty()) << "nothing is installed in tests";
}

TEST_F(TextConverterTest, ProgramGetsItsArgumentsAsAListAndACopyInAPrivateFolder) {
  // A stand-in converter that writes its arguments into the RTF it makes
  // (the output folder is the argument after --outdir, the file the last).
  const fs::path program =
      Write("fake_soffice",
            "#!/bin/sh\n"
            "out=''\nprev=''\nfor a in \"$@\"; do\n"
            "  if [ \"$prev\" = --outdir ]; then out=$a; fi\n  prev=$a\ndone\n"
            "perm=$(stat -c %a \"$(dirname \"$out\")\")\n"
            "printf '{\\\\rtf1 %s|%s|%s}' \"$prev\" \"$perm\" \"$(cat \"$prev\")\" > \"$out/source.rtf\"\n",
            true);
  platform::OfficeTextConverter office(program);
  EXPECT_FALSE(office.Formats().empty());
  // A name a shell would take apart, and one that looks like an option.
  const fs::path odd = Write("-x; rm -rf $HOME `id`.doc", "contents");
  std::string rtf, message;
  ASSERT_TRUE(office.ToRtf(odd, rtf, message)) << platform::GbkToUtf8(message);
  EXPECT_NE(rtf.find("/in/source.doc|700|contents"), std::string::npos) << rtf;
  EXPECT_TRUE(fs::exists(odd));
  // The private folder is gone afterwards.
  const std::string folder = rtf.substr(rtf.find(' ') + 1, rtf.find("/in/source.doc") - rtf.find(' ') - 1);
  EXPECT_FALSE(fs::exists(folder)) << folder;
}

// The suite's profile is made knowing the installed version (found
// through the link the program is called by), so that a start does not
// run the suite's drawing self-tests; without a version found, the profile
// is left to the suite.
TEST_F(TextConverterTest, ProfileKnowsTheSuiteVersionItIsGiven) {
  const fs::path suite = dir_ / "suite";
  fs::create_directories(suite / "program");
  fs::create_directories(suite / "share" / "registry");
  fs::create_directories(dir_ / "bin");
  const fs::path program = Write("suite/program/soffice",
                                 "#!/bin/sh\n"
                                 "out=''\nprev=''\nprofile=''\nfor a in \"$@\"; do\n"
                                 "  case $a in -env:UserInstallation=file://*) profile=${a#*file://};; esac\n"
                                 "  if [ \"$prev\" = --outdir ]; then out=$a; fi\n  prev=$a\ndone\n"
                                 "xcu=\"$profile/user/registrymodifications.xcu\"\n"
                                 "if [ -f \"$xcu\" ]; then cat \"$xcu\" > \"$out/source.rtf\"; "
                                 "else echo none > \"$out/source.rtf\"; fi\n",
                                 true);
  fs::create_symlink(program, dir_ / "bin" / "soffice");
  const fs::path doc = Write("a.doc", "x");
  struct Case {
    const char* registry;
    const char* expected;
  };
  const Case cases[] = {
      {"<prop oor:name=\"ooSetupVersion\" oor:type=\"xs:string\">\n  <value/>\n</prop>\n"
       "<prop oor:name=\"ooSetupVersion\">\n        <value>7.4</value>\n      </prop>\n",
       "<prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>7.4</value></prop>"},
      {"<prop oor:name=\"ooSetupVersion\">\n<value>7.4\"/><x</value>\n</prop>\n", "none"},
      {"", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registry);
    Write("suite/share/registry/main.xcd", c.registry);
    platform::OfficeTextConverter office(dir_ / "bin" / "soffice");
    std::string rtf, message;
    ASSERT_TRUE(office.ToRtf(doc, rtf, message)) << platform::GbkToUtf8(message);
    EXPECT_NE(rtf.find(c.expected), std::string::npos) << rtf;
  }
}

TEST_F(TextConverterTest, ProgramThatRunsTooLongIsStopped) {
  const fs::path program = Write("slow_soffice", "#!/bin/sh\nexec sleep 30\n", true);
  platform::OfficeTextConverter office(program, std::chrono::seconds(1));
  const fs::path doc = Write("a.doc", "x");
  std::string rtf, message;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(office.ToRtf(doc, rtf, message));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_NE(message.find(G("时间限制")), std::string::npos) << platform::GbkToUtf8(message);

  // One that ends without output: a clear message too.
  const fs::path idle = Write("idle_soffice", "#!/bin/sh\nexit 0\n", true);
  platform::OfficeTextConverter quiet(idle);
  EXPECT_FALSE(quiet.ToRtf(doc, rtf, message));
  EXPECT_EQ(message, G("文档转换程序不能转换此文档."));
}

// Whether a process still runs (a zombie does not).
bool Runs(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The temporary folders of the process (the system's and the program's,
// where conversions run) set to a folder of the test's.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    fs::create_directories(folder);
    ::setenv("TMPDIR", folder.c_str(), 1);
    platform::SetTempFolder(folder);
  }
  ~ScopedTempFolder() {
    platform::SetTempFolder({});
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

// HTML whose character set the program found is given to the suite as UTF-8
// with the mark, every declaration in it naming UTF-8; other files and HTML
// without a found character set as they are. The suite's profile goes with
// every conversion.
TEST_F(TextConverterTest, HtmlGetsTheFoundCharacterSetAndNothingIsLeftBehind) {
  // A stand-in that fills its profile folder and answers with the bytes it
  // was given.
  const fs::path program =
      Write("fake_soffice",
            "#!/bin/sh\n"
            "out=''\nprev=''\nprofile=''\nfor a in \"$@\"; do\n"
            "  case $a in -env:UserInstallation=file://*) profile=${a#*file://};; esac\n"
            "  if [ \"$prev\" = --outdir ]; then out=$a; fi\n  prev=$a\ndone\n"
            "mkdir -p \"$profile/user\" && echo settings > \"$profile/user/registrymodifications.xcu\"\n"
            "base=$(basename \"$prev\")\n"
            "cat \"$prev\" > \"$out/${base%.*}.rtf\"\n",
            true);
  const fs::path temp = dir_ / "tmp";
  ScopedTempFolder scopedTemp(temp);
  platform::OfficeTextConverter office(program);
  const std::string gbk = G("<p>公路土方调配</p>");
  const std::string utf8 = "<p>公路土方调配</p>";
  std::string longGbk;
  const std::string unit = G("公路");
  for (int i = 0; i < 400000; ++i) longGbk += unit;
  struct Case {
    const char* name;
    std::string bytes;
    const char* characterSet;
    std::string given;
  };
  const Case cases[] = {
      {"gbk.html", gbk, "GBK", "\xEF\xBB\xBF" + utf8},
      {"gbk.htm", gbk, "gbk", "\xEF\xBB\xBF" + utf8},
      {"utf8.html", utf8, "UTF-8", "\xEF\xBB\xBF" + utf8},
      {"marked.html", "\xEF\xBB\xBF" + utf8, "GBK", "\xEF\xBB\xBF" + utf8},
      {"declared.html", gbk, "", gbk},
      {"a.doc", gbk, "GBK", gbk},
      // GB18030's four-byte characters (U+0100 and U+20000, as Python's and
      // iconv's gb18030 write them), which GBK cannot hold: one replacement
      // character each, never their digits.
      {"four.htm", gbk + "\x81\x30\x8B\x38\x95\x32\x82\x36!", "GBK", "\xEF\xBB\xBF" + utf8 + "\uFFFD\uFFFD!"},
      // Long pages are converted a piece at a time: characters the pieces
      // cut keep whole.
      {"long.htm", "a" + longGbk, "GBK",
       "\xEF\xBB\xBF"
       "a" +
           platform::GbkToUtf8(longGbk)},
      {"cut.htm", std::string((1 << 20) - 2, 'x') + "\x95\x32\x82\x36", "GBK",
       "\xEF\xBB\xBF" + std::string((1 << 20) - 2, 'x') + "\uFFFD"},
      {"long_utf8.htm", "a" + platform::GbkToUtf8(longGbk), "UTF-8",
       "\xEF\xBB\xBF"
       "a" +
           platform::GbkToUtf8(longGbk)},
      // Whatever the page's own set, the copy is UTF-8 and every
      // declaration in it (in the head, in the body, of XML) names UTF-8.
      {"declarations.htm",
       G("<?xml version=\"1.0\" encoding='GBK'?><html><head><meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=gbk\"><metadata charset=gbk></head><body><META CHARSET=GB2312>"
         "<p>a <b>土方</b> <meta content=\"x\" charset = \"gbk\" /></p>"),
       "GBK",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding='utf-8'?><html><head><meta http-equiv=\"Content-Type\" "
       "content=\"text/html; charset=utf-8\"><metadata charset=gbk></head><body><META CHARSET=utf-8>"
       "<p>a <b>土方</b> <meta content=\"x\" charset = \"utf-8\" /></p>"},
      {"marked_gbk_meta.htm", "\xEF\xBB\xBF<meta charset=\"gbk\">" + utf8, "GBK",
       "\xEF\xBB\xBF<meta charset=\"utf-8\">" + utf8},
      // UTF-16 with either mark, whatever the program was told.
      {"le.htm",
       *efadtest::ConvertByIconv("UTF-16LE", "UTF-8", "\uFEFF<meta charset=\"utf-16\">" + utf8 + "\U00020000"), "GBK",
       "\xEF\xBB\xBF<meta charset=\"utf-8\">" + utf8 + "\U00020000"},
      {"be.htm", *efadtest::ConvertByIconv("UTF-16BE", "UTF-8", "\uFEFF" + utf8), "UTF-8", "\xEF\xBB\xBF" + utf8},
      {"declared_gb18030.htm", "<meta charset=gb18030>" + gbk + "\x81\x30\x8B\x38\x95\x32\x82\x36", "GBK",
       "\xEF\xBB\xBF<meta charset=utf-8>" + utf8 + "\uFFFD\uFFFD"},
      // An unquoted value holding an apostrophe opens no quoted value: the
      // declarations after it are rewritten too.
      {"apostrophe.htm", "<meta name=author content=Xi'an><meta charset=\"gbk\">" + gbk, "GBK",
       "\xEF\xBB\xBF<meta name=author content=Xi'an><meta charset=\"utf-8\">" + utf8},
      {"apostrophe_pragma.htm",
       "<head><meta name=author content=Xi'an><meta http-equiv=Content-Type content=\"text/html; "
       "charset=gb2312\"></head><p title=it's>" +
           gbk + "<meta charset=gbk>",
       "GBK",
       "\xEF\xBB\xBF<head><meta name=author content=Xi'an><meta http-equiv=Content-Type content=\"text/html; "
       "charset=utf-8\"></head><p title=it's>" +
           utf8 + "<meta charset=utf-8>"},
      // Any set iconv reads, declared wherever: UTF-8, its declarations
      // naming UTF-8; bytes of no character one replacement each.
      {"big5.htm",
       "<!-- " + std::string(5000, '-') + " --><meta charset=big5>" +
           *efadtest::ConvertByIconv("BIG5-HKSCS", "UTF-8", "<p>公路土方調配</p>"),
       "BIG5-HKSCS", "\xEF\xBB\xBF<!-- " + std::string(5000, '-') + " --><meta charset=utf-8><p>公路土方調配</p>"},
      {"cp1252.htm", "<meta http-equiv=Content-Type content='text/html; charset=iso-8859-1'>caf\xE9 \x80 \x93q\x94",
       "WINDOWS-1252", "\xEF\xBB\xBF<meta http-equiv=Content-Type content='text/html; charset=utf-8'>café € “q”"},
      {"koi8.htm", "<meta charset=koi8-r>" + *efadtest::ConvertByIconv("KOI8-R", "UTF-8", "Дорога"), "KOI8-R",
       "\xEF\xBB\xBF<meta charset=utf-8>Дорога"},
      {"sjis_bad.htm", "<meta charset=shift_jis>\xFF" + *efadtest::ConvertByIconv("CP932", "UTF-8", "カタ"), "CP932",
       "\xEF\xBB\xBF<meta charset=utf-8>\uFFFDカタ"},
      // A page of UTF-8 with bytes that are none of its characters: the
      // copy is UTF-8 still.
      {"bad_utf8.htm", "<meta charset=utf-8>ab\xFF\xC0\x80" + utf8 + "\xE5\x85", "UTF-8",
       "\xEF\xBB\xBF<meta charset=utf-8>ab\uFFFD\uFFFD\uFFFD" + utf8 + "\uFFFD\uFFFD"},
      // A set iconv does not know reads as GBK, as it always did.
      {"unknown_set.htm", gbk, "X-NO-SUCH-SET", "\xEF\xBB\xBF" + utf8},
      // Characters of such a set the pieces cut, and a shifting set whose
      // state a cut crosses.
      {"cut_sjis.htm",
       std::string((1 << 20) - 1, 'x') + *efadtest::ConvertByIconv("CP932", "UTF-8", "カタカナ<meta charset=sjis>"),
       "CP932", "\xEF\xBB\xBF" + std::string((1 << 20) - 1, 'x') + "カタカナ<meta charset=utf-8>"},
      {"cut_jis.htm",
       std::string((1 << 20) - 4, 'x') + *efadtest::ConvertByIconv("ISO-2022-JP", "UTF-8", "道路の土工 abc"),
       "ISO-2022-JP", "\xEF\xBB\xBF" + std::string((1 << 20) - 4, 'x') + "道路の土工 abc"},
      // A declaration the pieces cut, and UTF-16 characters they cut.
      {"cut_meta.htm", std::string((1 << 20) - 8, 'x') + "<meta charset=\"gbk\">" + gbk, "GBK",
       "\xEF\xBB\xBF" + std::string((1 << 20) - 8, 'x') + "<meta charset=\"utf-8\">" + utf8},
      {"cut_le.htm",
       *efadtest::ConvertByIconv("UTF-16LE", "UTF-8", "\uFEFF" + std::string((1 << 19) - 2, 'x') + "\U00020000公路"),
       "GBK", "\xEF\xBB\xBF" + std::string((1 << 19) - 2, 'x') + "\U00020000公路"},
  };
  ASSERT_EQ(efadtest::ConvertByIconv("UTF-8", "GB18030", "\x81\x30\x8B\x38\x95\x32\x82\x36"), "\u0100\U00020000");
  for (const Case& c : cases) {
    const fs::path file = Write(c.name, c.bytes);
    platform::ConversionOptions options;
    options.textCharacterSet = c.characterSet;
    std::string rtf, message;
    ASSERT_TRUE(office.ConvertToRtf(file, options, rtf, message)) << c.name << " " << platform::GbkToUtf8(message);
    EXPECT_TRUE(rtf == c.given) << c.name << ": " << rtf.size() << " bytes, not " << c.given.size();
    EXPECT_TRUE(fs::is_empty(temp)) << c.name << ": the conversion's folder and profile are gone";
  }
}

// A conversion cancelled from another thread ends at once: the converter
// and what it started are killed, its folder goes.
TEST_F(TextConverterTest, CancelledConversionKillsItsProcessGroup) {
  const fs::path pidFile = dir_ / "helper.pid";
  const fs::path program = Write("stuck_soffice",
                                 "#!/bin/sh\nsleep 300 &\necho $! > '" + pidFile.string() + ".new'\nmv '" +
                                     pidFile.string() + ".new' '" + pidFile.string() + "'\nwait\n",
                                 true);
  const fs::path temp = dir_ / "tmp";
  ScopedTempFolder scopedTemp(temp);
  platform::OfficeTextConverter office(program);
  const fs::path doc = Write("a.doc", "x");
  std::atomic<bool> cancel{false};
  platform::ConversionOptions options;
  options.cancel = &cancel;
  std::string rtf, message;
  bool ok = true;
  std::thread worker([&] { ok = office.ConvertToRtf(doc, options, rtf, message); });
  // The helper it started is running before the cancel.
  for (int i = 0; i < 3000 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(pidFile));
  int helper = 0;
  std::ifstream(pidFile) >> helper;
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(Runs(helper));
  cancel = true;
  worker.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(message, platform::ConversionCancelledText());
  for (int i = 0; i < 3000 && Runs(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Runs(helper)) << "the converter's own helper is killed with it";
  if (Runs(helper)) ::kill(helper, SIGKILL);
  EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
