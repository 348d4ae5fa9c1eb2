// Opening: new documents, the open prompt, the routing of every open by the
// file's extension and first bytes, the recent-file list and help.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QStringList>
#include <array>
#include <memory>
#include <system_error>

#include "app/commands/database_commands.h"
#include "app/commands/package_commands.h"
#include "app/shell/efad_app.h"
#include "app/shell/file_sniff.h"
#include "app/shell/main_frame.h"
#include "dialogs/files/file_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/doc_text_part.h"
#include "document/files/passwords.h"
#include "document/files/settings_blobs.h"
#include "document/files/unfinished_saves.h"
#include "document/import/legacy_doc_reader.h"
#include "document/import/rtf_reader.h"
#include "document/import/text_converter_file.h"
#include "document/import/utf8_text.h"
#include "document/packages/package_reader.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/text_converter.h"
#include "platform/qt/qt_text.h"
#include "textcore/conversions.h"
#include "textcore/gbk_units.h"

namespace app {

namespace {

using platform::HostPath;

std::string FileNameOf(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Formats only a text converter reads.
bool NeedsConverter(std::string_view ext) {
  for (const char* e : {"doc", "docx", "wri", "xls", "xlsx", "xlw", "wpd"})
    if (ext == e) return true;
  return false;
}

// Whether a converter's extension list (blank-separated) holds `ext`.
bool ListsExtension(std::string_view list, std::string_view ext) {
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (list.substr(0, blank) == ext) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

// GBK text cut into hard-return lines at CR LF, LF or CR; trailing blanks
// go, a line longer than the line limit goes on in a soft-return line.
void SplitGbkLines(std::string_view text, textcore::LineStore& lines, int& longest) {
  constexpr std::size_t kLimit = 2000;
  std::size_t start = 0;
  auto add = [&](std::string_view line) {
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    do {
      std::size_t n = line.size();
      char end = textcore::LineStore::kHardReturn;
      if (n > kLimit) {
        n = kLimit;
        if (!textcore::IsUnitStart(line, n)) --n;
        end = textcore::LineStore::kSoftReturn;
      }
      std::string stored(1, end);
      stored += line.substr(0, n);
      longest = std::max(longest, static_cast<int>(stored.size()));
      lines.Add(std::move(stored));
      line.remove_prefix(n);
    } while (!line.empty());
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    add(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) add(text.substr(start));
  if (lines.IsEmpty()) lines.Add(std::string(1, textcore::LineStore::kHardReturn));
}

}  // namespace

void CEFADApp::ScanTextConverters() {
  // The formats the installed converter reads; none when it cannot run here.
  m_converterNames.clear();
  m_converterPaths.clear();
  m_converterExtensions.clear();
  m_converterDirections.clear();
  m_htmlConverter = -1;
  for (const platform::ConverterFormat& f : platform::CurrentTextConverter().Formats()) {
    m_converterNames.push_back(f.name);
    m_converterPaths.push_back("soffice");
    m_converterExtensions.push_back(f.extensions);
    m_converterDirections.push_back(0);
    if (m_htmlConverter < 0 && ListsExtension(f.extensions, "htm"))
      m_htmlConverter = static_cast<int>(m_converterNames.size()) - 1;
  }
}

bool CEFADApp::PromptOpenFileName(std::string& fileName, std::string_view title, int* converter) {
  using platform::G;
  if (converter) *converter = -1;
  std::string filter =
      G("EFAD2000文档 (*.vtd)|*.vtd|EFAD2000模板 (*.vtp)|*.vtp|压缩包文件 (*.vpa)|*.vpa|"
        "DBF数据库文件 (*.dbf)|*.dbf|RTF文件 (*.rtf)|*.rtf|");
  std::vector<int> converterOfPair;
  for (std::size_t i = 0; i < m_converterNames.size(); ++i) {
    const std::string& exts = m_converterExtensions[i];
    if (m_converterDirections[i] == 1 || exts.empty() || exts.front() == ' ') continue;
    std::string pattern;
    std::size_t start = 0;
    while (start < exts.size()) {
      std::size_t end = exts.find(' ', start);
      if (end == std::string::npos) end = exts.size();
      if (!pattern.empty()) pattern += ';';
      pattern += "*." + exts.substr(start, end - start);
      start = end + 1;
    }
    filter += m_converterNames[i] + " (" + pattern + ")|" + pattern + "|";
    converterOfPair.push_back(static_cast<int>(i));
  }
  filter += G("WPS文件 (*.wps)|*.wps|文本文档 (*.txt)|*.txt|所有文件 (*.*)|*.*||");
  dialogs::CMyFileDialog dialog(true, "vtd", {}, dialogs::kOfnHideReadOnly | dialogs::kOfnFileMustExist, filter, true,
                                mainFrame_.get());
  dialog.SetTitle(title);
  // Which foreign formats cannot be read here, and why.
  if (m_converterNames.empty()) dialog.SetNote(platform::CurrentTextConverter().Missing());
  const int answer = options_.runFileDialog ? options_.runFileDialog(dialog) : dialog.DoModal();
  if (answer != 1 || dialog.GetPathName().empty()) return false;
  fileName = dialog.GetPathName();
  const dialogs::FileReadOptions& read = dialogs::TheFileReadOptions();
  m_openRtfMode = read.rtfMode;
  m_openAsPlainText = read.asPlainText;
  m_openAsBinary = read.asBinary;
  m_openConvertBig5 = read.convertBig5;
  m_openConvertCode = read.convertCode;
  if (converter) {
    const int k = dialog.GetFilterIndex() - 1 - 5;
    if (k >= 0 && k < static_cast<int>(converterOfPair.size()))
      *converter = converterOfPair[static_cast<std::size_t>(k)];
  }
  return true;
}

document::CEFADDoc* CEFADApp::OpenConverted(std::string_view path, int conv, bool makeVisible) {
  const std::filesystem::path host = platform::ResolvePathNoCase(HostPath(path));
  m_openConverter = conv;
  textcore::LineStore lines;
  int longest = 0;
  bool ok = false;
  std::string message;
  conversionCancelled_ = false;
  document::ShellServices& shell = document::CurrentShell();
  // The progress display stays while the converter works: the windows stay
  // painted, the user's input waits, and its stop button (or Esc) cancels
  // the conversion.
  shell.BeginProgress(platform::G("正在转换文件格式,请稍候..."), 0, 1);
  {
    document::TextConverterFile file(platform::CurrentTextConverter(), 4096);
    file.whileWaiting = [&shell, &file] {
      if (!file.Cancelled() && shell.ProgressStopRequested()) file.Cancel();
    };
    // The converter misreads HTML in many ways (a page without a
    // declaration as Western text, UTF-16 as markup, a declaration in the
    // body against the text's own set): it is told the set the program
    // finds (its mark, its declaration, else UTF-8 when the whole text is
    // UTF-8 and GBK otherwise), reading the file a block at a time, never
    // whole, and is given the page in UTF-8 declared so.
    if (m_openFileKind == 1) file.textCharacterSet = document::HtmlPageCharacterSet(host);
    try {
      if (file.Open(host)) {
        document::RtfReader reader(nullptr, &file, lines, &longest, document::RtfReader::kFoldHighBytes);
        const int error = m_openConvertBig5 && m_openFileKind != 1
                              ? reader.Read(textcore::kConversionDataFile, HostPath(m_programFolder))
                              : reader.Read();
        ok = !file.Failed() && (error == 0 || error == document::ecEndOfFile);
        if (file.Failed()) message = file.Message();
      }
    } catch (const std::exception&) {
      ok = false;
      if (file.Failed()) message = file.Message();
    }
    conversionCancelled_ = !ok && file.Cancelled();
  }
  shell.EndProgress();
  SetStatusText({});
  if (conversionCancelled_) {
    SetStatusText(platform::G("^4") + platform::ConversionCancelledText());
    return nullptr;
  }
  if (!ok) {
    platform::AfxMessageBox(
        platform::G("文档格式转换失败, 文档将按纯文本方式读入.") + (message.empty() ? std::string() : "\r\r" + message),
        platform::MB_OK | platform::MB_ICONSTOP);
    return nullptr;
  }
  if (lines.IsEmpty()) lines.Add(std::string(1, textcore::LineStore::kHardReturn));
  // The converted text has no file of its own: saving asks for a name.
  document::CEFADDoc* doc = OpenWithLines(path, lines, makeVisible, false);
  if (doc) doc->m_longestLine = std::max(doc->m_longestLine, longest);
  return doc;
}

int CEFADApp::SniffFileType(std::string_view path) {
  auto& app = document::TheAppState();
  const std::filesystem::path host = platform::ResolvePathNoCase(HostPath(path));
  std::vector<std::uint8_t> head(kSniffHeadLength);
  std::vector<std::uint8_t> tail;
  {
    platform::CFile file;
    try {
      if (!file.Open(host, platform::CFile::modeRead | platform::CFile::shareDenyWrite)) return 0;
      head.resize(file.Read(head.data(), head.size()));
      const std::uint64_t length = file.GetLength();
      // A file shorter than the tail has no self-extracting trailer.
      if (length >= kSniffTailOffset) {
        tail.resize(kSniffTailLength);
        file.Seek(static_cast<std::int64_t>(length - kSniffTailOffset), platform::CFile::begin);
        tail.resize(file.Read(tail.data(), tail.size()));
      }
      file.Close();
    } catch (const std::exception&) {
      return 0;
    }
  }
  document::PreparedCoding coding;
  const int kind = SniffKindOf(head, FileNameOf(path), tail);
  // The password question names the document as the user knows it.
  const std::string_view shownName = passwordQuestionName_.empty() ? path : std::string_view(passwordQuestionName_);
  int result = 0;
  std::array<std::uint8_t, 16> key{};
  switch (kind) {
    case kSniffPlain: result = 1; break;
    case kSniffEncryptedWps:
      platform::AfxMessageBox(platform::G("WPS加密文件暂不能读!"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
      break;
    case kSniffBadPackage:
      platform::AfxMessageBox(platform::G("数据包文件不能读!"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
      break;
    case kSniffPackage:
    case kSniffSelfExtracting: {
      std::array<std::uint8_t, 84> header{};
      std::optional<std::string> password;
      if (document::IsPackageFile(host, nullptr, &header))
        password = document::AskFilePassword(header, document::kCodedKindPackage, shownName, {}, key, true);
      if (password) {
        document::WipeString(*password);
        UnpackPackageCommand(host, key, mainFrame_.get());
      }
      result = 0;  // a package is never opened as a document
      break;
    }
    default: {
      const int codedKind = kind & 0x7F;
      std::optional<std::string> password = document::AskFilePassword(head, codedKind, shownName, {}, key, true);
      if (password) {
        result = 1;
        coding.m_fileCoding = static_cast<std::uint32_t>(codedKind);
        coding.m_fileKey = key;
        std::copy_n(password->begin(), std::min(password->size(), coding.m_password.size() - 1),
                    coding.m_password.begin());
        document::WipeString(*password);
      }
      break;
    }
  }
  if (result == 1 && kind != kSniffPlain) app.preparedCoding = coding;
  else app.preparedCoding.reset();
  return result;
}

void CEFADApp::BrowseTableOnOwnDocument(const std::string& tablePath, const std::string& samplePath) {
  auto* own = dynamic_cast<document::CEFADDoc*>(docs_.Adopt(std::make_unique<document::CEFADDoc>()));
  if (!own) return;
  OpenDatabaseTable(*own, tablePath, samplePath, mainFrame_.get());
  if (docs_.Contains(own)) docs_.Close(own);
}

document::CEFADDoc* CEFADApp::OpenRoutedFile(std::string_view path, bool makeVisible) {
  const std::filesystem::path host = platform::ResolvePathNoCase(HostPath(path));
  std::error_code ec;

  if (m_openAsBinary) {
    document::CEFADDoc* doc = FrameworkOpen(path, makeVisible);
    if (doc) doc->ClearPathName();
    return doc;
  }

  // A save of the file written in place that did not end: the user is told
  // and given the whole contents (the save finished from its copy, or the
  // copy's contents opened instead). A print job changes no file.
  if (!openingSaveCopy_) {
    const bool printJob = commandLine_.info.m_nShellCommand == CommandLineInfo::FilePrint ||
                          commandLine_.info.m_nShellCommand == CommandLineInfo::FilePrintTo;
    const document::UnfinishedSaveChoice unfinished = document::SettleUnfinishedSaves(path, !printJob);
    if (unfinished.kind == document::UnfinishedSaveChoice::kOpenNothing) return nullptr;
    if (unfinished.kind == document::UnfinishedSaveChoice::kOpenCopy)
      return OpenSaveCopy(path, unfinished.copy, makeVisible);
  }

  // A file named on the command line that is not there is made, empty.
  if (m_inShellCommand && !std::filesystem::exists(host, ec)) {
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    const bool ok = ::write(fd, "\r\n", 2) == 2;
    ::close(fd);
    if (!ok) return nullptr;
  }

  const std::string ext = LowerExtension(path);
  if (ext == "dbf") {
    if (m_inShellCommand) {
      m_pendingDatabase = path;
      return FrameworkNew(makeVisible);
    }
    // Browsed in the record entry dialog; no window of its own.
    BrowseTableOnOwnDocument(std::string(path), {});
    return nullptr;
  }

  m_openFileKind = OpenFileKindOf(ext);
  if (m_openFileKind == 1 && m_openAsPlainText) return FrameworkOpen(path, makeVisible);

  // The converter: the one chosen in the open dialog when it reads the
  // file, else the first whose extensions name the file's.
  int conv = -1;
  platform::TextConverter& converter = platform::CurrentTextConverter();
  if (m_openConverter >= 0 && m_openConverter < static_cast<int>(m_converterNames.size()) &&
      ListsExtension(m_converterExtensions[static_cast<std::size_t>(m_openConverter)], ext) &&
      converter.IsFormatCorrect(host, ext))
    conv = m_openConverter;
  if (conv < 0 && !ext.empty() && ext != "vtd" && ext != "vtp")
    for (std::size_t i = 0; i < m_converterNames.size() && conv < 0; ++i)
      if (m_converterDirections[i] != 1 && static_cast<int>(i) != m_openConverter &&
          ListsExtension(m_converterExtensions[i], ext) && converter.IsFormatCorrect(host, ext))
        conv = static_cast<int>(i);
  if (conv >= 0) {
    if (document::CEFADDoc* doc = OpenConverted(path, conv, makeVisible)) return doc;
    m_openConverter = -1;
    if (conversionCancelled_) return nullptr;
  } else if (NeedsConverter(ext) || (m_openFileKind == 1 && m_htmlConverter < 0)) {
    if (m_openFileKind == 1) SetStatusText(platform::G("^4没有安装HTML文档转换程序, 文档按纯文本方式读入."));
    else if (m_converterNames.empty())
      platform::AfxMessageBox(platform::G("没有安装读取此类文档(.") + ext +
                                  platform::G(")的转换程序, 文档将按纯文本方式读入.") + "\r\r" + converter.Missing(),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    else
      platform::AfxMessageBox(
          platform::G("文档转换程序不能识别此文档(.") + ext + platform::G("), 文档将按纯文本方式读入."),
          platform::MB_OK | platform::MB_ICONINFORMATION);
  }

  // BIG5 text is turned into GBK through a temporary copy before reading.
  if ((m_openConvertBig5 || m_openConvertCode) && m_openFileKind != 2 && ext != "vtd" && ext != "vtp")
    return OpenBig5File(path, makeVisible);

  std::optional<std::string> content;
  if (m_openFileKind == 1 || m_openFileKind == 2) content = platform::ReadWholeFile(host);

  // HTML that says it is UTF-8 is read as UTF-8.
  // HTML that says it is UTF-8 is read as UTF-8, its lines by the rules of
  // the HTML read as GBK.
  if (m_openFileKind == 1 && content && document::HtmlDeclaresUtf8(Bytes(*content))) {
    textcore::LineStore lines;
    int replaced = 0;
    std::int32_t longest = 0;
    {
      document::Utf8LineReader whole(*content);
      const std::string gbk = whole.ReadRest();
      if (document::ReadRawHtmlBytes(gbk, lines, longest)) replaced = whole.replaced();
    }
    if (lines.IsEmpty()) {
      document::Utf8LineReader reader(*content);
      std::string line;
      for (int kind; (kind = reader.ReadLine(line, 2000)) != document::kLineNone;) {
        line.insert(line.begin(),
                    kind == document::kLineSoft ? textcore::LineStore::kSoftReturn : textcore::LineStore::kHardReturn);
        lines.Add(std::move(line));
        line.clear();
      }
      replaced = reader.replaced();
    }
    document::CEFADDoc* doc = OpenWithLines(path, lines, makeVisible, true);
    if (doc) {
      doc->m_longestLine = std::max(doc->m_longestLine, longest);
      doc->m_foreignForm = 1;
    }
    m_lastReplacedChars = replaced;
    ShowReplacedCharacters();
    return doc;
  }

  // RTF through the program's own RTF reader.
  if (m_openFileKind == 2 && !m_openAsPlainText && content) {
    textcore::LineStore lines;
    int longest = 0;
    const int mode = m_openRtfMode == 2 ? document::RtfReader::kKeepHighBytes : document::RtfReader::kFoldHighBytes;
    int error = 0;
    try {
      document::RtfReader reader(nullptr, nullptr, lines, &longest, mode, std::string_view(*content));
      error = m_openConvertBig5 ? reader.Read(textcore::kConversionDataFile, HostPath(m_programFolder)) : reader.Read();
    } catch (const std::exception&) {
      error = -1;
    }
    if (error == 0) {
      if (lines.IsEmpty()) lines.Add(std::string(1, textcore::LineStore::kHardReturn));
      document::CEFADDoc* doc = OpenWithLines(path, lines, makeVisible, false);
      if (doc) doc->m_longestLine = std::max(doc->m_longestLine, longest);
      return doc;
    }
  }

  // The plain route: the document reads the file itself.
  m_lastSniffResult = SniffFileType(path);
  if (m_lastSniffResult != 1) return nullptr;
  document::CEFADDoc* doc = FrameworkOpen(path, makeVisible);
  if (doc && m_openFileKind == 2 && !m_openAsPlainText) doc->ClearPathName();
  if (doc && document::IsUtf8File(host)) {
    if (auto bytes = platform::ReadWholeFile(host)) {
      // Read from UTF-8: the file stays the other program's.
      if (!doc->GetPathName().empty()) doc->m_foreignForm = 1;
      document::Utf8LineReader reader(*bytes);
      std::string line;
      while (reader.ReadLine(line, 2000) != document::kLineNone) line.clear();
      m_lastReplacedChars = reader.replaced();
      ShowReplacedCharacters();
    }
  }
  return doc;
}

void CEFADApp::ShowReplacedCharacters() {
  if (m_lastReplacedChars <= 0) return;
  SetStatusText(platform::G("^6UTF-8文本中有") + std::to_string(m_lastReplacedChars) +
                platform::G("个字符不能转换为GBK码, 已用\"?\"代替."));
}

document::CEFADDoc* CEFADApp::OpenWithLines(std::string_view path, textcore::LineStore& lines, bool makeVisible,
                                            bool keepPath) {
  if (keepPath) {
    if (auto* open = dynamic_cast<document::CEFADDoc*>(docs_.FindDocument(path))) {
      ShowDocument(open, makeVisible);
      return open;
    }
  }
  auto* doc = dynamic_cast<document::CEFADDoc*>(docs_.OpenNewDocument());
  if (!doc) return nullptr;
  doc->m_lines.TakeOver(lines);
  doc->m_lines.ResetModifiedRange();
  doc->ResetLayout();
  for (const std::string_view l : doc->m_lines)
    doc->m_longestLine = std::max<std::int32_t>(doc->m_longestLine, static_cast<std::int32_t>(l.size()));
  // The file enters the recent-file list with its reading options even when
  // the document keeps no path.
  doc->SetPathName(path, m_addToRecentFiles != 0);
  if (!keepPath) doc->ClearPathName();
  doc->SetModifiedFlag(false);
  ShowDocument(doc, makeVisible);
  return doc;
}

bool CEFADApp::ReadTextLines(const std::filesystem::path& host, textcore::LineStore& lines, bool convertBig5,
                             int& longest) {
  platform::CFile file;
  try {
    if (!file.Open(host, platform::CFile::modeRead | platform::CFile::shareDenyWrite)) return false;
    std::vector<std::uint8_t> first(1024);
    first.resize(file.Read(first.data(), first.size()));
    document::CodedFileStream stream(4096, &file);
    document::LegacyDocReader reader(lines, stream, file, 1, 0);
    int type = -1;
    if (convertBig5)
      reader.ReadDocument(first, type, false, nullptr, HostPath(m_programFolder), textcore::kConversionDataFile);
    else reader.ReadDocument(first, type, false);
    longest = reader.longestLine();
    file.Close();
  } catch (const std::exception&) {
    file.Abort();
    return false;
  }
  if (lines.IsEmpty()) lines.Add(std::string(1, textcore::LineStore::kHardReturn));
  return true;
}

document::CEFADDoc* CEFADApp::OpenBig5File(std::string_view path, bool makeVisible) {
  const std::filesystem::path host = platform::ResolvePathNoCase(HostPath(path));
  textcore::LineStore lines;
  int longest = 0;
  if (m_openFileKind != 1) {
    // BIG5 text: the text reader converts it line by line.
    m_lastSniffResult = SniffFileType(path);
    if (m_lastSniffResult != 1) return nullptr;
    if (!ReadTextLines(host, lines, true, longest)) {
      platform::AfxMessageBox(std::string(path) + platform::G(" 打开失败!"), platform::MB_OK | platform::MB_ICONSTOP);
      return nullptr;
    }
    document::CEFADDoc* doc = OpenWithLines(path, lines, makeVisible, true);
    if (doc) doc->m_longestLine = std::max(doc->m_longestLine, longest);
    return doc;
  }

  // HTML: turned into GBK in the temporary "BIG5CNV.TMP" first.
  const std::filesystem::path temp = TempFile("BIG5CNV.TMP");
  auto bytes = platform::ReadWholeFile(host);
  if (!bytes) {
    platform::AfxMessageBox(std::string(path) + platform::G(" 打开失败!"), platform::MB_OK | platform::MB_ICONSTOP);
    return nullptr;
  }
  textcore::CodeConvTable table;
  table.Load(HostPath(m_programFolder), textcore::kConversionDataFile, textcore::kBig5Table);
  std::string out;
  out.reserve(bytes->size());
  const std::string& in = *bytes;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(in[i]);
    if (c >= 0x80 && i + 1 < in.size()) {
      std::array<std::uint8_t, 2> pair = {c, static_cast<std::uint8_t>(in[i + 1])};
      textcore::Big5CharToGb(pair, table);
      out += static_cast<char>(pair[0]);
      out += static_cast<char>(pair[1]);
      ++i;
      continue;
    }
    out += in[i];  // a lone lead byte at the end stays as it is
  }
  // The copy is written whole or not at all: an older copy is never read.
  if (std::error_code ec = platform::WriteFileSafely(temp, out)) {
    platform::AfxMessageBox(platform::G("不能建立BIG5码转换临时文件\"") + platform::Utf8ToGbk(temp.string()) +
                                platform::G("\", 文件不能打开!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return nullptr;
  }
  // The copy is read back as the GBK lines it holds.
  auto copy = platform::ReadWholeFile(temp);
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  if (!copy) return nullptr;
  // Its lines by the rules of the HTML read as GBK.
  std::int32_t htmlLongest = 0;
  if (document::ReadRawHtmlBytes(*copy, lines, htmlLongest)) longest = htmlLongest;
  else SplitGbkLines(*copy, lines, longest);
  // A converted file keeps no path: saving it asks for a name.
  document::CEFADDoc* doc = OpenWithLines(path, lines, makeVisible, false);
  if (doc) doc->m_longestLine = std::max(doc->m_longestLine, longest);
  return doc;
}

bool CEFADApp::OnOpenRecentFile(int id) {
  const int e = id - 57616;
  if (!recentFiles_ || e < 0 || e >= recentFiles_->GetSize()) return true;
  const RecentFileList::Entry entry = (*recentFiles_)[e];
  if (entry.path.empty()) return true;
  m_openRtfMode = entry.flags & kRecentRtfModeMask;
  if (m_openRtfMode < 1 || m_openRtfMode > 3) m_openRtfMode = 3;
  m_openAsBinary = (entry.flags & kRecentAsBinary) ? 1 : 0;
  m_openAsPlainText = (entry.flags & kRecentAsPlainText) ? 1 : 0;
  m_openConvertBig5 = (entry.flags & kRecentConvertBig5) ? 1 : 0;
  m_openConvertCode = (entry.flags & kRecentConvertCode) ? 1 : 0;
  m_openHasViewState = 1;
  m_openViewState = entry.viewState;
  document::TheAppState().rememberedViewState = entry.viewState;
  m_openConverter = -1;
  for (std::size_t i = 0; i < m_converterNames.size(); ++i)
    if (platform::EqualsNoCase(m_converterNames[i], entry.converterName)) {
      m_openConverter = static_cast<int>(i);
      break;
    }
  if (!OpenDocumentFile(entry.path)) {
    for (int i = 0; i < recentFiles_->GetSize(); ++i)
      if ((*recentFiles_)[i].path == entry.path) {
        recentFiles_->Remove(i);
        break;
      }
  }
  document::TheAppState().rememberedViewState.reset();
  m_openHasViewState = 0;
  ResetOpenOptions();
  return true;
}

void CEFADApp::ClearRecentFiles() {
  if (!recentFiles_) return;
  if (platform::AfxMessageBox(platform::G("您真的想删除当前的所有历史文件吗?"),
                              platform::MB_YESNO | platform::MB_ICONQUESTION | platform::MB_DEFBUTTON2) !=
      platform::IDYES)
    return;
  for (int i = recentFiles_->GetSize(); i > 0; --i) recentFiles_->Remove(0);
}

document::CEFADDoc* CEFADApp::OnHelp() {
  m_addToRecentFiles = 0;
  m_openingHelp = 1;
  document::TheAppState().openingHelpDocument = true;
  document::CEFADDoc* doc = OpenDocumentFile(m_programFolder + "EFAD2HLP.VTD");
  document::TheAppState().openingHelpDocument = false;
  m_openingHelp = 0;
  m_addToRecentFiles = 1;
  if (!doc)
    platform::AfxMessageBox(platform::G("无法在EFAD2000运行目录中找到EFAD2HLP.VTD帮助文件!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
  return doc;
}

}  // namespace app
