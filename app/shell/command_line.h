// The start-up command line: the program's own scan of its words (the words
// in front of the first switch make one file name, so a name the shell split
// at its blanks comes back whole) and the framework's parameter parser that
// takes the scanned parameters one by one.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What the parser made of the command line. Texts are GBK.
struct CommandLineInfo {
  enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing };

  ShellCommand m_nShellCommand = FileNew;
  std::string m_strFileName;
  std::string m_strPrinterName;
  std::string m_strDriverName;
  std::string m_strPortName;
  bool m_bShowSplash = true;
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;

  // The framework's parser: one parameter, a flag (the text after "-" or
  // "/") or a plain word, and whether it is the last one.
  void ParseParam(std::string_view param, bool flag, bool last);

 private:
  void ParseParamFlag(std::string_view flag);
  void ParseParamNotFlag(std::string_view param);
  void ParseLast(bool last);

  int printToNames_ = 0;  // names taken after the file: printer, driver, port
};

// The result of the program's scan.
struct ScannedCommandLine {
  CommandLineInfo info;
  // The text of the switch "SAM=" (the report sample file), blanks cut.
  std::string sampleFile;
};

// Whether a word that begins with "/" names a file or folder of this system
// rather than a switch (given the word, host bytes).
using PathProbe = std::function<bool(std::string_view word)>;

// The probe of this system: the word names an existing file, or its first
// component ("/home" of "/home/me/My") is an existing folder.
bool ProbeHostPath(std::string_view word);

// Scans the words after the program name (GBK). A word that begins with "-"
// or "/" is a switch, unless it begins with "/" and `isPath` says it is a
// path of this system: such a word belongs to the file name.
ScannedCommandLine ScanCommandLine(const std::vector<std::string>& words, const PathProbe& isPath = ProbeHostPath);

// A file name holding a blank whose last "\" is neither its first character
// nor after ":" is split there: the folder to make current and the name to
// open. Nothing is split otherwise (`folder` stays empty).
struct SplitFileName {
  std::string folder;
  std::string name;
};
SplitFileName SplitNameWithBlank(std::string_view fileName);

}  // namespace app
