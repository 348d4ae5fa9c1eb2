// The text converter through which documents of foreign formats (Word,
// Write, Excel, WPS Office, HTML) are read: it turns such a file into RTF,
// which the program's RTF reader then reads. The window program installs
// OfficeTextConverter, which runs the office suite's headless converter
// ("soffice --headless --convert-to") when it is installed; until then, and
// in tests that do not install one, no format can be converted and the
// converter says what is missing.
//
// Names and messages are GBK; paths are the file system's own.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A format the converter reads: its name in the file dialog and its
// extensions, lower case, separated by single blanks.
struct ConverterFormat {
  std::string name;
  std::string extensions;
};

// What a conversion is given beside the file.
struct ConversionOptions {
  // The character set of a text file (HTML) as the program found it ("GBK",
  // which takes GB18030 too, "UTF-8", "UTF-16LE", "UTF-16BE", or iconv's
  // name of another set, HtmlLabelCharacterSet in html_text.h; a byte-order mark at the
  // start of the file says better): the converter is given the text as
  // UTF-8 with the mark and its declarations naming UTF-8. A name iconv
  // does not know reads as GBK. Empty: the file goes as it is.
  std::string textCharacterSet;
  // Set (from another thread) to end the conversion at once: it then fails
  // with kConversionCancelled as its message.
  const std::atomic<bool>* cancel = nullptr;
};

class TextConverter {
 public:
  virtual ~TextConverter() = default;
  // The formats it can read here; empty when it cannot run.
  virtual std::vector<ConverterFormat> Formats() = 0;
  // What is missing when it cannot run (a GBK sentence); empty otherwise.
  virtual std::string Missing() = 0;
  // Whether the file's first bytes are those of the format its extension
  // (lower case, without the dot) names.
  virtual bool IsFormatCorrect(const std::filesystem::path& file, std::string_view extension) = 0;
  // Converts the file into RTF: true with the RTF bytes, false with a GBK
  // message that says why not. Runs on whichever thread calls it.
  virtual bool ToRtf(const std::filesystem::path& file, std::string& rtf, std::string& message) = 0;
  // The same with the options; a converter that takes none of them
  // converts as ToRtf does.
  virtual bool ConvertToRtf(const std::filesystem::path& file, const ConversionOptions& options, std::string& rtf,
                            std::string& message) {
    (void)options;
    return ToRtf(file, rtf, message);
  }
  // The same, the RTF handed to `sink` a piece at a time as the converter
  // has it (a converter that holds it whole hands it over in one piece);
  // `sink` returns false to take no more.
  virtual bool ConvertToRtfPieces(const std::filesystem::path& file, const ConversionOptions& options,
                                  const std::function<bool(std::string_view)>& sink, std::string& message) {
    std::string rtf;
    if (!ConvertToRtf(file, options, rtf, message)) return false;
    sink(rtf);
    return true;
  }
};

// The folders of running conversions in the program's temporary folder
// (TempFolder()) are named so.
inline constexpr std::string_view kConversionFolderPrefix = "efad-convert-";
// Removes from `folder` the conversion folders that killed runs left (a
// running conversion's folder stays); how many went.
int RemoveLeftConversionFolders(const std::filesystem::path& folder);

// The message of a conversion the user cancelled (GBK).
std::string ConversionCancelledText();

// The program-wide converter: a NoTextConverter until one is installed.
TextConverter& CurrentTextConverter();
// Installs `c` (nullptr restores the built-in one); returns the old.
TextConverter* SetTextConverter(TextConverter* c);

class ScopedTextConverter {
 public:
  explicit ScopedTextConverter(TextConverter& c) : old_(SetTextConverter(&c)) {}
  ~ScopedTextConverter() { SetTextConverter(old_); }
  ScopedTextConverter(const ScopedTextConverter&) = delete;
  ScopedTextConverter& operator=(const ScopedTextConverter&) = delete;

 private:
  TextConverter* old_;
};

// Converts nothing.
class NoTextConverter : public TextConverter {
 public:
  std::vector<ConverterFormat> Formats() override { return {}; }
  std::string Missing() override;
  bool IsFormatCorrect(const std::filesystem::path&, std::string_view) override { return false; }
  bool ToRtf(const std::filesystem::path&, std::string&, std::string& message) override;
};

// The copy of an HTML file the office converter is given in its place when
// the file's character set is known (ConversionOptions): the text, of that
// set (a byte-order mark at its start says better), as UTF-8 with the
// byte-order mark, every byte of no character U+FFFD, its declarations of
// a character set rewritten to name UTF-8; made a piece at a time (a long
// file is never held whole): a copy no reader can take for anything else.
// False when a file cannot be read or written.
bool WriteHtmlAsUtf8(const std::filesystem::path& from, const std::string& characterSet,
                     const std::filesystem::path& to);

// Whether a file's first bytes fit the format of an extension the office
// converter reads: the compound-file signature for doc, xls and wps, the
// zip signature for docx and xlsx, Write's signature for wri; any HTML.
bool LooksLikeFormat(std::string_view head, std::string_view extension);

// Runs the office suite's converter, a program found on PATH ("soffice")
// unless given, as a child process in a process group of its own: its
// arguments are passed as a list (never through a shell); it reads a copy
// of the file in a folder of the conversion's own (mode 0700) in the
// program's temporary folder, with a profile of its own in that folder,
// all removed after every conversion; the whole group is killed when the
// conversion is cancelled, runs longer than the time limit or the program
// ends, however it ends (RunBoundChild). An HTML file whose character set the
// program found is given to it as UTF-8 with the byte-order mark, its
// declarations naming UTF-8 (converted a piece at a time; its RTF is handed
// on as it is read). Text documents become RTF; a spreadsheet's first
// sheet becomes a UTF-8 table, given to the reader as RTF with its cells
// separated by tabs.
class OfficeTextConverter : public TextConverter {
 public:
  explicit OfficeTextConverter(std::filesystem::path program = {},
                               std::chrono::seconds timeLimit = std::chrono::seconds(300));
  OfficeTextConverter(const OfficeTextConverter&) = delete;
  OfficeTextConverter& operator=(const OfficeTextConverter&) = delete;
  std::vector<ConverterFormat> Formats() override;
  std::string Missing() override;
  bool IsFormatCorrect(const std::filesystem::path& file, std::string_view extension) override;
  bool ToRtf(const std::filesystem::path& file, std::string& rtf, std::string& message) override;
  bool ConvertToRtf(const std::filesystem::path& file, const ConversionOptions& options, std::string& rtf,
                    std::string& message) override;
  bool ConvertToRtfPieces(const std::filesystem::path& file, const ConversionOptions& options,
                          const std::function<bool(std::string_view)>& sink, std::string& message) override;
  // The program that runs, when there is one.
  std::filesystem::path Program();

 private:
  std::filesystem::path program_;
  bool searched_ = false;
  std::chrono::seconds timeLimit_;
};

// The RTF of a UTF-8 table of tab-separated cells: a paragraph a row, cells
// separated by tabs, every character beyond ASCII as a Unicode escape.
std::string TableTextToRtf(std::string_view utf8);

}  // namespace platform
