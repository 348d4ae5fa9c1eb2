#include "platform/text_converter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <system_error>

#include "platform/bound_child.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/html_text.h"
#include "platform/launcher.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

NoTextConverter& BuiltIn() {
  static NoTextConverter none;
  return none;
}

TextConverter*& Installed() {
  static TextConverter* current = nullptr;
  return current;
}

std::string MissingText() {
  return G("没有安装文档转换程序 LibreOffice (soffice), 不能读取 Word、Write、Excel、WPS Office 等格式的文档.");
}

bool IsSpreadsheet(std::string_view ext) { return ext == "xls" || ext == "xlsx"; }

void AppendUnicode(std::string& out, std::uint32_t cp) {
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    AppendUnicode(out, 0xD800 + (cp >> 10));
    AppendUnicode(out, 0xDC00 + (cp & 0x3FF));
    return;
  }
  out += "\\u";
  out += std::to_string(cp > 32767 ? static_cast<int>(cp) - 65536 : static_cast<int>(cp));
  out += '?';
}

constexpr std::size_t kPieceSize = 1 << 20;

// The bytes a piece of the file takes: kPieceSize, or the whole file and a
// few bytes more when it is smaller (a short file costs what it holds).
std::size_t PieceSizeFor(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size >= kPieceSize) return kPieceSize;
  return static_cast<std::size_t>(size) + 8;
}

bool IsMarkupSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - std::min(at, text.size()) < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (LowerLetter(text[at + k]) != word[k]) return false;
  return true;
}

// A tag that declares the character set with the declaration naming UTF-8:
// the charset attribute of a <meta> and the charset parameter of its
// content, the encoding of an XML declaration.
std::string DeclaringUtf8(std::string_view tag, bool xml) {
  struct Span {
    std::size_t at, size;
  };
  std::vector<Span> labels;
  std::size_t i = 5;  // after "<meta" or "<?xml"
  HtmlAttribute attribute;
  while (NextHtmlAttribute(tag, i, attribute)) {
    if (!attribute.hasValue) continue;
    std::string name;
    for (char c : attribute.name) name += LowerLetter(c);
    if (name == (xml ? "encoding" : "charset")) {
      labels.push_back({attribute.valueAt, attribute.value.size()});
    } else if (!xml && name == "content") {
      // "text/html; charset=gbk": the label after "charset=".
      const std::string_view value = attribute.value;
      for (std::size_t k = 0; k + 7 <= value.size(); ++k) {
        if (!StartsNoCase(value, k, "charset")) continue;
        std::size_t v = k + 7;
        while (v < value.size() && IsMarkupSpace(value[v])) ++v;
        if (v >= value.size() || value[v] != '=') continue;
        ++v;
        while (v < value.size() && (IsMarkupSpace(value[v]) || value[v] == '"' || value[v] == '\'')) ++v;
        std::size_t end = v;
        while (end < value.size() && !IsMarkupSpace(value[end]) && value[end] != ';' && value[end] != '"' &&
               value[end] != '\'')
          ++end;
        labels.push_back({attribute.valueAt + v, end - v});
        break;
      }
    }
  }
  std::string out(tag);
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) out.replace(it->at, it->size, "utf-8");
  return out;
}

// Rewrites the declarations of an HTML text given a piece at a time (UTF-8)
// to name UTF-8; a declaration a piece cuts off waits for the next piece.
class DeclarationRewriter {
 public:
  void Feed(std::string_view piece, bool last, std::string& out) {
    held_.append(piece);
    const std::string_view text(held_);
    std::size_t done = 0;
    std::size_t keep = text.size();
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
      const bool meta = StartsNoCase(text, at, "<meta");
      const bool xml = !meta && text.compare(at, 5, "<?xml") == 0;
      const std::size_t left = text.size() - at;
      if (!meta && !xml) {
        // "<me" at the end may still become a declaration.
        if (!last && left < 6 &&
            (std::string_view("<meta").substr(0, left) == LowerCopy(text.substr(at)) ||
             std::string_view("<?xml").substr(0, left) == text.substr(at))) {
          keep = at;
          break;
        }
        continue;
      }
      if (meta && left > 5 && !IsMarkupSpace(text[at + 5]) && text[at + 5] != '/' && text[at + 5] != '>') continue;
      const std::size_t end = HtmlTagEnd(text, at);
      if (end == std::string_view::npos) {
        // A tag longer than any declaration is none.
        if (!last && left < kLongestTag) keep = at;
        break;
      }
      out.append(text.substr(done, at - done));
      out += DeclaringUtf8(text.substr(at, end + 1 - at), xml);
      done = end + 1;
      at = end;
    }
    out.append(text.substr(done, keep - done));
    held_.erase(0, keep);
  }

 private:
  static constexpr std::size_t kLongestTag = 1 << 16;
  static std::string LowerCopy(std::string_view s) {
    std::string out;
    for (char c : s) out += LowerLetter(c);
    return out;
  }
  std::string held_;
};

enum class PageForm { kUtf8, kUtf16Le, kUtf16Be, kGbk, kOther };

PageForm FormOfName(const std::string& characterSet) {
  std::string name;
  for (char c : characterSet) name += LowerLetter(c);
  if (name == "utf-8" || name == "utf8") return PageForm::kUtf8;
  if (name == "utf-16le") return PageForm::kUtf16Le;
  if (name == "utf-16be") return PageForm::kUtf16Be;
  if (name == "gbk" || name == "gb18030" || name == "gb2312" || name == "cp936") return PageForm::kGbk;
  return PageForm::kOther;  // a set iconv reads
}

}  // namespace

bool WriteHtmlAsUtf8(const fs::path& from, const std::string& characterSet, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!in || !out) return false;
  PageForm form = FormOfName(characterSet);
  std::optional<Utf8FromCharacterSet> decoder;
  if (form == PageForm::kOther) {
    decoder.emplace(characterSet);
    // A set iconv does not know reads as GBK, GB18030's part.
    if (!decoder->IsOpen()) form = PageForm::kGbk;
  }
  std::string piece(PieceSizeFor(from), '\0');
  std::string converted, rewritten;
  DeclarationRewriter declarations;
  std::size_t carried = 0;  // the start of a character the last piece cut off
  bool first = true;
  out << "\xEF\xBB\xBF";
  for (;;) {
    in.read(piece.data() + carried, static_cast<std::streamsize>(piece.size() - carried));
    const std::size_t size = carried + static_cast<std::size_t>(in.gcount());
    const bool last = !in;
    if (in.bad()) return false;
    std::string_view text(piece.data(), size);
    if (first) {
      first = false;
      // The mark says what the text is.
      if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        form = PageForm::kUtf8;
      } else if (text.substr(0, 2) == "\xFF\xFE") {
        text.remove_prefix(2);
        form = PageForm::kUtf16Le;
      } else if (text.substr(0, 2) == "\xFE\xFF") {
        text.remove_prefix(2);
        form = PageForm::kUtf16Be;
      }
    }
    // UTF-8 is read as such too: a byte that is none of its characters
    // becomes U+FFFD, so that the copy is UTF-8 throughout.
    if (form == PageForm::kUtf8 && !decoder) decoder.emplace("UTF-8");
    converted.clear();
    std::size_t taken = text.size();
    switch (form) {
      case PageForm::kUtf8:
      case PageForm::kOther: taken = decoder->Append(text, last, converted); break;
      case PageForm::kUtf16Le: taken = AppendUtf16AsUtf8(text, false, last, converted); break;
      case PageForm::kUtf16Be: taken = AppendUtf16AsUtf8(text, true, last, converted); break;
      case PageForm::kGbk: taken = AppendForeignGbkAsUtf8(text, last, converted); break;
    }
    rewritten.clear();
    declarations.Feed(converted, last, rewritten);
    out.write(rewritten.data(), static_cast<std::streamsize>(rewritten.size()));
    carried = text.size() - taken;
    std::memmove(piece.data(), text.data() + taken, carried);
    if (last) break;
  }
  out.close();
  return static_cast<bool>(out);
}

namespace {

// The suite's version as its installation names it ("7.4"), read from the
// registry it ships beside its program; empty when it cannot be found.
std::string SuiteVersion(const fs::path& program) {
  std::error_code ec;
  const fs::path real = fs::canonical(program, ec);
  if (ec) return {};
  const std::optional<std::string> registry =
      ReadWholeFile(real.parent_path().parent_path() / "share" / "registry" / "main.xcd");
  if (!registry) return {};
  static constexpr std::string_view kProp = "<prop oor:name=\"ooSetupVersion\">";
  static constexpr std::string_view kValue = "<value>";
  const std::size_t prop = registry->find(kProp);
  if (prop == std::string::npos) return {};
  const std::size_t value = registry->find(kValue, prop + kProp.size());
  if (value == std::string::npos || value - prop > 200) return {};
  const std::size_t from = value + kValue.size();
  const std::size_t to = registry->find('<', from);
  if (to == std::string::npos || to == from || to - from > 16) return {};
  const std::string version = registry->substr(from, to - from);
  const bool plain =
      std::all_of(version.begin(), version.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
  return plain ? version : std::string();
}

// A fresh profile has not seen this version of the suite, and the suite
// then spends most of its start on its drawing self-tests, whose results a
// conversion never uses: the profile is made knowing the version.
void PrepareSuiteProfile(const fs::path& profile, const std::string& version) {
  if (version.empty()) return;
  std::error_code ec;
  fs::create_directories(profile / "user", ec);
  if (ec) return;
  std::ofstream out(profile / "user" / "registrymodifications.xcu", std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
         "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
         "oor:op=\"fuse\"><value>"
      << version << "</value></prop></item>\n</oor:items>\n";
}

// Hands the file's bytes to `sink` a piece at a time; false when it cannot
// be read or is empty.
bool SendFileInPieces(const fs::path& file, const std::function<bool(std::string_view)>& sink) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string piece(PieceSizeFor(file), '\0');
  bool any = false;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    any = true;
    if (!sink(std::string_view(piece.data(), got))) return true;
  }
  return any && !in.bad();
}

}  // namespace

TextConverter& CurrentTextConverter() {
  TextConverter* c = Installed();
  return c ? *c : BuiltIn();
}

TextConverter* SetTextConverter(TextConverter* c) {
  TextConverter* old = Installed();
  Installed() = c;
  return old;
}

std::string ConversionCancelledText() { return G("文档转换已取消."); }

int RemoveLeftConversionFolders(const fs::path& folder) {
  return RemoveStaleWorkFolders(folder, kConversionFolderPrefix);
}

std::string NoTextConverter::Missing() { return MissingText(); }

bool NoTextConverter::ToRtf(const fs::path&, std::string&, std::string& message) {
  message = MissingText();
  return false;
}

bool LooksLikeFormat(std::string_view head, std::string_view ext) {
  static constexpr std::string_view kCompound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (ext == "doc" || ext == "xls" || ext == "wps") return head.substr(0, 8) == kCompound;
  if (ext == "docx" || ext == "xlsx") return head.substr(0, 4) == std::string_view("PK\x03\x04", 4);
  if (ext == "wri") return head.size() >= 2 && (head[0] == '\x31' || head[0] == '\x32') && head[1] == '\xBE';
  if (ext == "htm" || ext == "html" || ext == "htx") return true;
  return false;
}

std::string TableTextToRtf(std::string_view text) {
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 SimSun;}}\\uc1\n";
  bool quoted = false;
  std::size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  bool fieldStart = true;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (fieldStart && c == '"' && !quoted) {
      quoted = true;
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    if (quoted && c == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        out += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '\t') {
      out += "\\tab ";
      fieldStart = !quoted;
      continue;
    }
    if (c == '\r') continue;
    if (c == '\n') {
      out += quoted ? "\\line " : "\\par\n";
      fieldStart = !quoted;
      continue;
    }
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
      continue;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    // One UTF-8 sequence; a broken one stands for itself as a question mark.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    std::uint32_t cp = more == 3 ? c & 0x07 : more == 2 ? c & 0x0F : c & 0x1F;
    bool ok = more > 0;
    for (int k = 1; ok && k <= more; ++k) {
      if (i + static_cast<std::size_t>(k) >= text.size()) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!ok) {
      out += '?';
      continue;
    }
    i += static_cast<std::size_t>(more);
    AppendUnicode(out, cp);
  }
  out += "\\par\n}";
  return out;
}

OfficeTextConverter::OfficeTextConverter(fs::path program, std::chrono::seconds timeLimit)
    : program_(std::move(program)), searched_(!program_.empty()), timeLimit_(timeLimit) {}

fs::path OfficeTextConverter::Program() {
  if (!searched_) {
    searched_ = true;
    if (auto found = FindProgramOnPath("soffice")) program_ = *found;
  }
  std::error_code ec;
  if (program_.empty() || !fs::is_regular_file(program_, ec) || ::access(program_.c_str(), X_OK) != 0) return {};
  return program_;
}

std::vector<ConverterFormat> OfficeTextConverter::Formats() {
  if (Program().empty()) return {};
  return {
      {G("Word 文档"), "doc"},          {G("Word 2007 文档"), "docx"},   {G("WPS Office 文档"), "wps"},
      {G("Windows Write 文档"), "wri"}, {G("Excel 工作表"), "xls xlsx"}, {G("HTML 文档"), "html htm htx"},
  };
}

std::string OfficeTextConverter::Missing() { return Program().empty() ? MissingText() : std::string(); }

bool OfficeTextConverter::IsFormatCorrect(const fs::path& file, std::string_view extension) {
  if (Program().empty()) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string head(16, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return LooksLikeFormat(head, extension);
}

bool OfficeTextConverter::ToRtf(const fs::path& file, std::string& rtf, std::string& message) {
  return ConvertToRtf(file, {}, rtf, message);
}

bool OfficeTextConverter::ConvertToRtf(const fs::path& file, const ConversionOptions& options, std::string& rtf,
                                       std::string& message) {
  rtf.clear();
  return ConvertToRtfPieces(
      file, options,
      [&rtf](std::string_view piece) {
        rtf.append(piece);
        return true;
      },
      message);
}

bool OfficeTextConverter::ConvertToRtfPieces(const fs::path& file, const ConversionOptions& options,
                                             const std::function<bool(std::string_view)>& sink, std::string& message) {
  const fs::path program = Program();
  if (program.empty()) {
    message = MissingText();
    return false;
  }
  // The conversion's folder, in the program's own folder: locked while the
  // conversion runs, removed with it, and what a killed run left goes at
  // the next start.
  RunFolder folder(TempFolder(), kConversionFolderPrefix);
  if (!folder.IsMade()) {
    message = G("不能建立文档转换用的临时目录.");
    return false;
  }
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The converter reads a copy under a name of ours, so that no name of the
  // user's can be taken for an option.
  std::error_code ec;
  const fs::path in = folder.Path() / "in";
  const fs::path out = folder.Path() / "out";
  fs::create_directory(in, ec);
  fs::create_directory(out, ec);
  const fs::path source = in / ("source." + (ext.empty() ? std::string("txt") : ext));
  const bool html = ext == "htm" || ext == "html" || ext == "htx";
  if (ec) {
    message = G("不能读取要转换的文档.");
    return false;
  }
  if (html && !options.textCharacterSet.empty()) {
    // The suite takes HTML without a declaration for Western text, believes
    // a declaration wherever it stands, even against the byte-order mark,
    // and may take a page for UTF-16 whatever it declares: it gets the text
    // as UTF-8 with the mark, every declaration naming UTF-8, which it
    // always reads right.
    if (!WriteHtmlAsUtf8(file, options.textCharacterSet, source)) {
      message = G("不能读取要转换的文档.");
      return false;
    }
  } else if (!fs::copy_file(file, source, ec) || ec) {
    message = G("不能读取要转换的文档.");
    return false;
  }
  const bool table = IsSpreadsheet(ext);
  // The suite's profile lives in the conversion's own folder and goes with
  // it.
  const fs::path profile = folder.Path() / "profile";
  PrepareSuiteProfile(profile, SuiteVersion(program));
  std::vector<std::string> args = {"-env:UserInstallation=file://" + profile.string(),
                                   "--headless",
                                   "--invisible",
                                   "--nologo",
                                   "--norestore",
                                   "--nolockcheck"};
  if (html) args.push_back("--infilter=HTML (StarWriter)");
  args.push_back("--convert-to");
  args.push_back(table ? "csv:Text - txt - csv (StarCalc):9,34,76" : "rtf");
  args.push_back("--outdir");
  args.push_back(out.string());
  args.push_back(source.string());
  // The suite runs under a keeper that ends it (and all it starts) with
  // the conversion, at the time limit, or when this program ends however
  // it ends, and then takes the folder away if this program no longer can.
  BoundChildRun run;
  run.program = program;
  run.args = std::move(args);
  run.log = folder.Path() / "log.txt";
  run.limit = timeLimit_;
  run.cancel = options.cancel;
  run.folder = folder.Path();
  run.folderLock = folder.LockDescriptor();
  const int status = RunBoundChild(run);
  if (status == kBoundChildCancelled) {
    message = ConversionCancelledText();
    return false;
  }
  if (status == kBoundChildNotStarted) {
    message = G("不能启动文档转换程序 ") + Utf8ToGbk(program.string()) + G(".");
    return false;
  }
  if (status == kBoundChildTimeLimit) {
    message = G("文档转换超过了时间限制 (") + std::to_string(timeLimit_.count()) + G(" 秒), 已中止.");
    return false;
  }
  const auto failed = [&message] {
    message = G("文档转换程序不能转换此文档.");
    return false;
  };
  if (table) {
    // A sheet's table is turned into RTF whole.
    std::optional<std::string> result = ReadWholeFile(out / "source.csv");
    if (!result || result->empty()) return failed();
    sink(TableTextToRtf(*result));
    return true;
  }
  // The RTF goes to the reader as it is read: a long document is never held
  // whole here.
  if (!SendFileInPieces(out / "source.rtf", sink)) return failed();
  return true;
}

}  // namespace platform
