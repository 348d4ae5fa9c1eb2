/*
 * Loads, checks and saves the two settings files of a job. The distribution parameters go from
 * items to doubles to the texts of eight boxes and back, always in the order of five coefficients
 * and then three distances. The table title travels with eight further items that are only carried
 * along. The reading functions just return no value on failure, while LoadParameters(),
 * SaveParameters() and EditTableTitle() show the messages.
 */
#include "zentrix/frontend/params.h"

#include "platform/cp936.h"
#include "platform/prompter.h"

namespace zentrix {

using platform::G;

DistributionParameters DefaultParameters() {
  DistributionParameters p;
  p.coefficients = {1.23, 1.16, 1.09, 1.05, 1.03};
  p.distances = {20, 100, 1000};
  return p;
}

std::optional<DistributionParameters> ReadDistributionParameters(const std::filesystem::path& jobFolder) {
  auto r = RecordReader::Open(jobFolder, "SJZL.DAT");
  if (!r) return std::nullopt;
  // Asks for eight items, not for two lines, so any split into lines will do. Items after the
  // eighth are not read.
  auto items = r->ReadRecord(8);
  if (!items) return std::nullopt;
  DistributionParameters p;
  for (std::size_t i = 0; i < 5; ++i) p.coefficients[i] = (*items)[i].Value();
  for (std::size_t i = 0; i < 3; ++i) p.distances[i] = (*items)[5 + i].Value();
  return p;
}

bool WriteDistributionParameters(const std::filesystem::path& jobFolder, const DistributionParameters& p) {
  // The defaults give the lines "1.23,1.16,1.09,1.05,1.03" and "20,100,1000".
  RecordWriter w;
  Record one, two;
  for (double v : p.coefficients) one.push_back(Item::MakeNumber(v));
  for (double v : p.distances) two.push_back(Item::MakeNumber(v));
  w.Write(one);
  w.Write(two);
  return w.SaveAs(jobFolder, "sjzl.dat");
}

ParameterBoxes BoxesOf(const DistributionParameters& p) {
  ParameterBoxes b;
  for (std::size_t i = 0; i < 5; ++i) b[i] = FormatNumber(p.coefficients[i]);
  for (std::size_t i = 0; i < 3; ++i) b[5 + i] = FormatNumber(p.distances[i]);
  return b;
}

double BoxNumber(std::string_view text) {
  // Blanks inside the text go as well, so "1 000" counts as 1000 and not as 1.
  std::string packed;
  for (char c : text) {
    if (c != ' ' && c != '\t') packed += c;
  }
  return NumericValue(packed);
}

DistributionParameters ParametersOf(const ParameterBoxes& boxes) {
  DistributionParameters p;
  for (std::size_t i = 0; i < 5; ++i) p.coefficients[i] = BoxNumber(boxes[i]);
  for (std::size_t i = 0; i < 3; ++i) p.distances[i] = BoxNumber(boxes[5 + i]);
  return p;
}

namespace {

void ShowWriteError(std::string_view name) {
  platform::ShowMessage(G("无法写入文件“") + std::string(name) + G("”"), G("文件错误"),
                        platform::MB_OK | platform::MB_ICONSTOP);
}

}  // namespace

std::optional<ParameterBoxes> LoadParameters(const std::filesystem::path& jobFolder) {
  // Reading gives no value both for a missing and for a short file; testing for the file first
  // tells a new job from a damaged one.
  if (!FileExistsNoCase(jobFolder, "sjzl.dat")) return BoxesOf(DefaultParameters());
  auto p = ReadDistributionParameters(jobFolder);
  if (!p) {
    platform::ShowMessage(G("调配参数文件“sjzl.dat”内容不全，请检查"), G("文件错误"),
                          platform::MB_OK | platform::MB_ICONSTOP);
    return std::nullopt;
  }
  return BoxesOf(*p);
}

bool SaveParameters(const std::filesystem::path& jobFolder, const ParameterBoxes& boxes) {
  if (WriteDistributionParameters(jobFolder, ParametersOf(boxes))) return true;
  ShowWriteError("sjzl.dat");
  return false;
}

bool KeepStoredParameters(const std::filesystem::path& jobFolder) {
  // Loading first means that a job without the file gets one with the defaults, while a damaged
  // file is left untouched.
  auto boxes = LoadParameters(jobFolder);
  if (!boxes) return false;
  return SaveParameters(jobFolder, *boxes);
}

std::optional<TableTitleFile> ReadTableTitle(const std::filesystem::path& jobFolder) {
  auto r = RecordReader::Open(jobFolder, "sjcszl.dat");
  if (!r) return std::nullopt;
  auto items = r->ReadRecord(9);
  if (!items) return std::nullopt;
  TableTitleFile t;
  t.title = (*items)[0].AsText();
  // The items are copied whole, with their kinds, so that a text gets its quotes again and an
  // empty item stays empty when they are written back.
  for (std::size_t i = 0; i < 8; ++i) t.rest[i] = (*items)[1 + i];
  return t;
}

bool WriteTableTitle(const std::filesystem::path& jobFolder, const TableTitleFile& t) {
  Record rec{Item::MakeText(t.title)};
  rec.insert(rec.end(), t.rest.begin(), t.rest.end());
  RecordWriter w;
  w.Write(rec);
  return w.SaveAs(jobFolder, "SJCSZL.DAT");
}

bool EditTableTitle(const std::filesystem::path& jobFolder) {
  std::optional<TableTitleFile> t;
  if (FileExistsNoCase(jobFolder, "SJCSZL.DAT")) {
    t = ReadTableTitle(jobFolder);
    if (!t) {
      platform::ShowMessage(G("表头文件“SJCSZL.DAT”内容不全，请检查"), G("文件错误"),
                            platform::MB_OK | platform::MB_ICONSTOP);
      return false;
    }
  } else {
    t = TableTitleFile{};  // a new job: the title with eight empty items
  }
  auto answer = platform::CurrentPrompter().InputBox(G("请输入表头名称！"), G("输入表头"), t->title);
  if (!answer) return false;
  // The title is written between quotes without any escaping, and the reader ends a text at the
  // next quote: A"B would come back as A. The byte search cannot hit half a character, since the
  // second byte of a GBK pair is never a quote.
  if (answer->find('"') != std::string::npos) {
    platform::ShowMessage(G("表头名称中不能有双引号（\"），请重新输入"), G("操作错误"),
                          platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  t->title = *answer;
  if (!WriteTableTitle(jobFolder, *t)) {
    ShowWriteError("SJCSZL.DAT");
    return false;
  }
  return true;
}

}  // namespace zentrix
