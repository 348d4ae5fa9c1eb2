/*
 * Turns the kilometre summary into one AutoCAD script that draws a table page for up to 25 rows.
 * The coefficients, summary and title are read first, so a bad input ends the run before anything
 * is written. The rows are then split into pages, saved as page files and, from the same rows in
 * memory, written out as TEXT commands with a totals line a page. AutoCAD is started only after
 * the script has been committed and the page files removed.
 */
#include "zentrix/scripts/quantity_script.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "zentrix/frontend/commands.h"
#include "zentrix/frontend/record_file.h"
#include "zentrix/scripts/job_files.h"
#include "zentrix/scripts/script_numbers.h"

namespace zentrix::scripts {
namespace {

using platform::G;

std::string Num(double v) { return PlainNumber(v); }

// Always returns false, so a failing step can show its message and leave in one statement.
bool Fail(const char* text, const char* title) {
  platform::ShowMessage(G(text), G(title), platform::MB_OK | platform::MB_ICONSTOP);
  return false;
}

// Cells of a row after the label: prefix of the row cell and the totals piece.
struct Column {
  const char* cell;
  const char* total;
};
// The index is shared with v and totals below, so the order here must match the order in which v
// is filled. The total stands at the same x as its cells except in columns 0 and 18. Its y of -219
// is where a 26th row would fall: 2 - 8.5 * 26.
constexpr Column kColumns[20] = {
    {"TEXT 36,", "TEXT 33.3,-219 2.5 0 "},     {"TEXT 50,", "TEXT 50,-219 2.5 0 "},
    {"TEXT 82,", "TEXT 82,-219 2.5 0 "},       {"TEXT 94,", "TEXT 94,-219 2.5 0 "},
    {"TEXT 108,", "TEXT 108,-219 2.5 0 "},     {"TEXT 120,", "TEXT 120,-219 2.5 0 "},
    {"TEXT 133,", "TEXT 133,-219 2.5 0 "},     {"TEXT 145.5,", "TEXT 145.5,-219 2.5 0 "},
    {"TEXT 159,", "TEXT 159,-219 2.5 0 "},     {"TEXT 172,", "TEXT 172,-219 2.5 0 "},
    {"TEXT 185,", "TEXT 185,-219 2.5 0 "},     {"TEXT 198,", "TEXT 198,-219 2.5 0 "},
    {"TEXT 212,", "TEXT 212,-219 2.5 0 "},     {"TEXT 224.3,", "TEXT 224.3,-219 2.5 0 "},
    {"TEXT 238,", "TEXT 238,-219 2.5 0 "},     {"TEXT 250,", "TEXT 250,-219 2.5 0 "},
    {"TEXT 263,", "TEXT 263,-219 2.5 0 "},     {"TEXT 276,", "TEXT 276,-219 2.5 0 "},
    {"TEXT 288.5,", "TEXT 288.2,-219 2.5 0 "}, {"TEXT 302,", "TEXT 302,-219 2.5 0 "},
};

}  // namespace

bool WritePerKmQuantityScript(const std::filesystem::path& folder) {
  FolderListing listing(folder);
  auto coeff = ReadCoefficients(folder);
  if (!coeff) return Fail("请先设置调配参数（松方系数不能为0）！", "操作错误");
  const Coefficients& c = *coeff;
  bool cutShort = false;
  auto rows = ReadRecords(folder, G("每公里土石方数量汇总数据.DAT"), 23, &cutShort, 80000);
  if (!rows || cutShort) return Fail("您还没有生成调配信息！", "操作错误");
  auto title = ReadTableTitle(folder);
  if (!title) return Fail("没有找到文件“SJCSZL.DAT”", "打开文件错误");

  // Split: 25 summary rows a page file, one empty page file for no row.
  std::vector<std::string> pageFiles;
  // The pages hold pointers into rows, which must stay unchanged until the script is built. A new
  // page opens only when a row needs it, so 25 rows give one page and 26 give two.
  std::vector<std::vector<const Record*>> pages(1);
  for (const Record& r : *rows) {
    if (pages.back().size() == 25) pages.emplace_back();
    pages.back().push_back(&r);
  }
  // Removes just the page files saved so far, since a name joins the list after its save
  // succeeded.
  auto removePages = [&] {
    for (const std::string& name : pageFiles) RemoveFile(folder, name);
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    RecordWriter w;
    for (const Record* r : pages[p]) w.Write(*r);
    std::string name = G("公里汇总分页") + std::to_string(p + 1) + ".DAT";
    if (!w.SaveAs(folder, name, Durability::Work)) {
      removePages();
      return Fail("您还没有生成调配信息！", "操作错误");
    }
    pageFiles.push_back(name);
  }

  const std::string folderName = G("路基每公里土石方数量表");
  const std::size_t P = pages.size();
  ScriptText s;
  s.Line(G("SHELL MD 路基每公里土石方数量表 "));
  // Divides by the coefficient and rounds to the nearest whole number, halves upward: 100 / 1.2 =
  // 83.33 gives 83.
  auto R = [&](double v, std::size_t k) { return static_cast<double>(Int(v / c[k] + 0.5)); };
  for (std::size_t p = 1; p <= P; ++p) {
    const std::string dwg = folderName + "\\" + folderName + "_" + Num(static_cast<double>(p)) + ".DWG";
    // The old drawing goes first, so that SAVE does not meet a file of the same name and stop to
    // ask.
    s.Line("DEL " + dwg);
    s.Line("SAVE " + dwg);
    s.Line(G("style ST 宋体     "));
    s.Line("TEXT 10,33 3.5 0 " + *title);
    s.Line("TEXT 390,33 3.5 0 " + Num(static_cast<double>(p)));
    s.Line("TEXT 421,33 3.5 0 " + Num(static_cast<double>(P)));
    s.Line(G("INSERT TK路基每公里土石方数量计算表 0,0   "));
    s.Line("ZOOM E");
    std::array<double, 20> totals{};
    bool anyShortfall = false;  // the total at x 288.2 is empty until a row adds to it
    int j = 0;
    for (const Record* rp : pages[p - 1]) {
      const Record& r = *rp;
      ++j;
      // The first row stands at y -6.5 and the 25th at -210.5, just above the totals.
      const std::string y = Num(2 - 8.5 * j) + " 2.5 0 ";
      // Items are numbered from 1 here, while the record counts from 0.
      auto a = [&](int item) { return r[static_cast<std::size_t>(item - 1)].Value(); };
      std::array<std::optional<double>, 20> v;
      v[0] = a(2);
      for (std::size_t k = 0; k < 5; ++k) v[2 + k] = R(a(5 + static_cast<int>(k)), k);
      // Adds the rounded parts, so the printed sum agrees with the printed cells.
      v[1] = *v[2] + *v[3] + *v[4] + *v[5] + *v[6];
      v[7] = a(10);
      for (std::size_t k = 0; k < 5; ++k) v[8 + k] = R(a(11 + static_cast<int>(k)), k);
      for (std::size_t k = 0; k < 5; ++k) v[13 + k] = R(a(17 + static_cast<int>(k)), k);
      // A sum of 120 against 150 in item 10 puts 30 in column 18 and leaves 19 empty; equal
      // amounts leave both empty.
      const double D = *v[1] - a(10);
      if (D < 0) v[18] = -D;
      if (D > 0) v[19] = D;
      s.Line("TEXT 3," + y + "K" + Num(a(1)) + G("+000～K") + Num(a(1) + 1) + "+000");
      for (std::size_t k = 0; k < 20; ++k) {
        if (!v[k]) continue;
        s.Line(kColumns[k].cell + y + Num(*v[k]));
        totals[k] += *v[k];
        if (k == 18) anyShortfall = true;
      }
    }
    for (std::size_t k = 0; k < 20; ++k)
      s.Line(kColumns[k].total + ((k == 18 && !anyShortfall) ? std::string() : Num(totals[k])));
    // AutoCAD takes blanks and line ends in a script as Enter, so the trailing blanks and empty
    // lines are input and must be kept.
    s.Line("SAVEAS r14  ");
    s.Line("");
    s.Line("");
    if (p != P) s.Line("NEW   ");
  }
  OutputSet script;
  s.WriteTo(script.Add(folder, G("路基每公里土石方数量计算表.scr"), Durability::Kept));
  bool written = script.Commit();
  // Runs before the result is tested, so the page files go after a failed commit too.
  removePages();
  if (!written) return Fail("您还没有生成调配信息！", "操作错误");
  // With the script whole, no page file is left behind, also none of an
  // earlier run that had more pages.
  DeleteMatching(folder, G("公里汇总分页*.DAT"));
  zentrix::CAD(folder);
  return true;
}

}  // namespace zentrix::scripts
