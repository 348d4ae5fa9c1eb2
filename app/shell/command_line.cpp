/*
 * Turns the start-up words into a CommandLineInfo. ScanCommandLine gathers the words before the
 * first switch into one name and passes it, then each later word, to ParseParam, which sorts flags
 * from plain words and lets ParseLast settle the command. The parser keeps its state between
 * calls, so parameters must arrive in command line order. SplitNameWithBlank works apart from the
 * scan, on a finished file name.
 */
#include "app/shell/command_line.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "textcore/gbk_units.h"

namespace app {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

void CommandLineInfo::ParseParam(std::string_view param, bool flag, bool last) {
  if (flag) ParseParamFlag(param);
  else ParseParamNotFlag(param);
  // Runs after the parameter is stored, so a lone file name already counts when the command is
  // settled.
  ParseLast(last);
}

void CommandLineInfo::ParseParamFlag(std::string_view flag) {
  if (platform::EqualsNoCase(flag, "pt")) m_nShellCommand = FilePrintTo;
  else if (platform::EqualsNoCase(flag, "p")) m_nShellCommand = FilePrint;
  else if (platform::EqualsNoCase(flag, "Unregister") || platform::EqualsNoCase(flag, "Unregserver"))
    m_nShellCommand = AppUnregister;
  else if (platform::EqualsNoCase(flag, "dde")) {
    m_nShellCommand = FileDDE;
  } else if (platform::EqualsNoCase(flag, "Embedding")) {
    m_bRunEmbedded = true;
    m_bShowSplash = false;
  } else if (platform::EqualsNoCase(flag, "Automation")) {
    m_bRunAutomated = true;
    m_bShowSplash = false;
  }
}

void CommandLineInfo::ParseParamNotFlag(std::string_view param) {
  if (m_strFileName.empty()) {
    m_strFileName = param;
    return;
  }
  // The names of the print-to switch are counted, not looked at: an empty
  // word ("") is a name too, and the word after it is the next name.
  if (m_nShellCommand != FilePrintTo) return;
  switch (printToNames_++) {
    case 0: m_strPrinterName = param; break;
    case 1: m_strDriverName = param; break;
    case 2: m_strPortName = param; break;
    default: break;
  }
}

void CommandLineInfo::ParseLast(bool last) {
  // Only the default command changes here; a print or DDE switch seen earlier keeps its own.
  if (last && m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
}

bool ProbeHostPath(std::string_view word) {
  std::error_code ec;
  const std::filesystem::path whole{std::string(word)};
  // With the error code overload a failed lookup counts as no file instead of throwing.
  if (std::filesystem::is_regular_file(whole, ec)) return true;
  const std::size_t second = word.find('/', 1);
  // "/p" has no second slash and "//x" has an empty first component, so neither passes as a
  // folder.
  if (second == std::string_view::npos || second == 1) return false;
  return std::filesystem::is_directory(std::filesystem::path{std::string(word.substr(0, second))}, ec);
}

ScannedCommandLine ScanCommandLine(const std::vector<std::string>& words, const PathProbe& isPath) {
  ScannedCommandLine out;
  std::string pending;
  bool switchSeen = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    const bool last = i + 1 == words.size();
    bool isSwitch = !word.empty() && (word[0] == '-' || word[0] == '/');
    if (isSwitch && word[0] == '/' && isPath && isPath(word)) isSwitch = false;
    if (isSwitch) {
      switchSeen = true;
      word.remove_prefix(1);
    }
    if (!switchSeen) {
      if (!pending.empty()) pending += ' ';
      pending += word;
      continue;
    }
    // For the words My, File.cef, /p the name "My File.cef" goes out here, before the flag, and
    // not as last because the switch follows.
    if (!pending.empty()) {
      out.info.ParseParam(pending, false, false);
      pending.clear();
    }
    if (isSwitch && StartsWithNoCase(word, "SAM=")) out.sampleFile = Trim(word.substr(4));
    // A "SAM=" switch matches no flag but is still passed on: in "a.cef /SAM=x" it carries the
    // last mark that turns FileNew into FileOpen.
    out.info.ParseParam(word, isSwitch, last);
  }
  // Reached with text only when no switch came.
  if (!pending.empty()) out.info.ParseParam(pending, false, true);
  return out;
}

SplitFileName SplitNameWithBlank(std::string_view fileName) {
  SplitFileName out{{}, std::string(fileName)};
  bool blank = false;
  std::size_t lastSlash = std::string_view::npos;
  for (std::size_t i = 0; i < fileName.size();) {
    // The second byte of a GBK character can equal "\", so the scan steps by whole characters.
    const std::size_t unit = textcore::GbkUnitLength(fileName, i);
    if (unit == 1 && fileName[i] == ' ') blank = true;
    if (unit == 1 && fileName[i] == '\\') lastSlash = i;
    i += unit;
  }
  // "C:\My File.cef" stays whole, while "D:\a b\c.cef" gives "D:\a b" and "c.cef".
  if (!blank || lastSlash == std::string_view::npos || lastSlash == 0 || fileName[lastSlash - 1] == ':') return out;
  out.folder = fileName.substr(0, lastSlash);
  out.name = fileName.substr(lastSlash + 1);
  return out;
}

}  // namespace app
