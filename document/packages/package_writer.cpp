/*
 * Produces the byte layout of a package: a data area, an instruction section, a directory, and a
 * trailer closed by a checksum. WritePackageBody writes the first three in that order, because
 * coding a file sets the offset and size that the directory then records. WritePackageTrailer ends
 * a volume, since its checksum covers the bytes already in the file. CheckPackSettings belongs
 * before all this: it derives runMode and bounds the values the writers use. The volume helpers
 * work on finished data, with FillStubHoles and CopyVolumeData each continuing from the data
 * file's current read position.
 */
#include "document/packages/package_writer.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/block_codecs.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/passwords.h"
#include "document/import/legacy_doc_reader.h"
#include "document/packages/package_io.h"
#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/device_context.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"
#include "textcore/line_store.h"

namespace document {

using platform::CFile;
using platform::G;
using namespace package_io;

// The fixed part of what WritePackageTrailer appends: 12 bytes of numbers, 2 for the extension
// length, 2 for the name length and 2 of checksum make 18. Other kinds add a 4-byte image size and
// 84 header bytes, giving 106. The next volume's name, or the filler bytes and their count byte,
// come on top.
int PackageTrailerSize(int kind) { return kind != kPackageVpa ? 106 : 18; }

// Carries the running sum from piece to piece, so memory use does not grow with the file. Moves
// the file position, and ends early without an error when the file is shorter than length.
// perPiece receives the bytes summed so far, not the size of the piece.
std::uint16_t ComputeFileChecksum(CFile& file, std::uint64_t length,
                                  const std::function<void(std::uint64_t)>& perPiece) {
  std::uint16_t sum = 0;
  std::vector<std::uint8_t> piece(kPiece);
  file.Seek(0, CFile::begin);
  std::uint64_t done = 0;
  while (done < length) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - done));
    std::size_t got = ReadFull(file, piece.data(), want);
    if (got == 0) break;
    sum = BlockChecksum16(std::span<const std::uint8_t>(piece.data(), got), sum);
    done += got;
    if (perPiece) perPiece(done);
    if (got < want) break;
  }
  return sum;
}

// Must be the last write to the file: the sum covers everything present before it, and its own two
// bytes, low byte first, are not included. The file has to be readable as well as writable.
void AppendFileChecksum(CFile& file) {
  std::uint64_t length = file.GetLength();
  std::uint16_t sum = ComputeFileChecksum(file, length);
  file.Seek(0, CFile::end);
  std::uint8_t bytes[2];
  platform::StoreLe16(bytes, sum);
  file.Write(bytes, 2);
}

// Overwrites the last two characters in place: 7 gives "07" and 42 gives "42". From 100 on the
// second character is a letter, so 100 gives "3W" (100 / 26 = 3, remainder 22) and cannot collide
// with a digit pair. A name shorter than two characters is left alone.
void SetVolumeSuffix(std::string& fileName, int k) {
  if (fileName.size() < 2) return;
  std::size_t at = fileName.size() - 2;
  if (k < 100) {
    fileName[at] = static_cast<char>('0' + k / 10);
    fileName[at + 1] = static_cast<char>('0' + k % 10);
  } else {
    fileName[at] = static_cast<char>('0' + k / 26);
    fileName[at + 1] = static_cast<char>('A' + k % 26);
  }
}

// The numbering has gaps, because the first character runs on through the character table. 259
// gives "9Z", but 260 would give ":A"; letters begin again at 442 with "AA". Numbers in a gap must
// be skipped, not used as the end of the range.
bool VolumeSuffixUsable(int k) {
  if (k < 1) return false;
  std::string suffix = "xx";
  SetVolumeSuffix(suffix, k);
  return std::all_of(suffix.begin(), suffix.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return !textcore::IsTextLeadByte(u) && std::isalnum(u);
  });
}

// Counts the volumes still needed for left bytes, 4 bytes of each being overhead. With volumes of
// 100000 and a 16-byte name, a naming volume holds 99980 and the last 99996, so 200000 bytes need
// (100004 + 99979) / 99980 + 1 = 3. Returns -1 when the name leaves no room for data, even if a
// single volume would do.
std::int64_t ContinuationVolumeCount(std::int64_t left, std::int64_t volumeSize, std::size_t nameLength) {
  const std::int64_t full = volumeSize - 4;
  const std::int64_t named = full - static_cast<std::int64_t>(nameLength);
  if (left <= 0) return 0;
  if (named <= 0) return -1;
  if (left <= full) return 1;
  // Every volume but the last names the next one; the last holds up to full.
  return (left - full + named - 1) / named + 1;
}

namespace {

// The coded form a file's first bytes announce (5, 6 or 8), or 0.
int CodedKindOfHead(std::span<const std::uint8_t> head) {
  // Compares only the first n bytes of the mark, and demands more than minimum bytes in all, so a
  // short file that merely begins like a coded one is taken as plain.
  auto starts = [&](std::string_view mark, std::size_t n, std::size_t minimum) {
    return head.size() > minimum && std::equal(mark.begin(), mark.begin() + n, head.begin());
  };
  if (starts("\x07\x07WARN : Don't modify this file ! ", 6, 36)) return kCodedKindOldest;
  // The literal is split because a hex escape takes in every hex digit after it: written in one
  // piece, the E, F, A and D would become part of the escape.
  if (starts("\x07\x07"
             "EFAD-Zip-file",
             6, 17))
    return kCodedKindDos;
  if (starts("\x07\x07\x07"
             "EFAD2000-Zip-file",
             16, 21))
    return kCodedKindDocument;
  return 0;
}

// Writes one instruction record: its length byte and its text.
void WriteRecord(CodedFileStream& out, std::string_view text) {
  // The length is a single byte, and the section is closed by 0xFF in the place of a length, so a
  // text must stay below 255 bytes. The callers cut theirs to 240 or less.
  std::uint8_t n = static_cast<std::uint8_t>(text.size());
  out.Write(&n, 1);
  out.Write(text);
}

// The records of a package that runs its program when no instruction file
// was given.
void WriteDefaultRecords(CodedFileStream& out, const std::string& program) {
  // WritePackageBody passes an empty name when it found no program and "_" when it found several.
  // Either brings the warning, and the records are written all the same.
  if (program.size() < 2)
    platform::AfxMessageBox(G("无法决定执行文件，打包结果可能无用!\n\n请用安装说明文件解决。"),
                            platform::MB_OK | platform::MB_ICONEXCLAMATION);
  for (std::string_view text : {"##!! 7", "!0", "a", "!8"}) WriteRecord(out, text);
  // Four characters of prefix and at most 235 of the name keep the record at 239 bytes.
  WriteRecord(out, "!##\\" + program.substr(0, 235));
  WriteRecord(out, "!9");
}

}  // namespace

// Opens the instruction file as a document, so that coded and older formats are read like any
// other, and copies out its lines. No value means there is no file name, the file could not be
// read or opened, or the password was cancelled; WriteInstructions treats all of these alike.
std::optional<std::vector<std::string>> ReadInstructionLines(const PackSettings& settings) {
  if (settings.instructionFile.empty()) return std::nullopt;
  std::vector<std::uint8_t> head(1024);
  {
    CFile in;
    if (!OpenFile(in, DiskPath(settings.instructionFile), CFile::modeRead)) return std::nullopt;
    try {
      // Trimmed to the bytes really read, since CodedKindOfHead judges by the length of the head.
      head.resize(ReadFull(in, head.data(), head.size()));
      in.Close();
    } catch (const platform::CFileException&) {
      return std::nullopt;
    }
  }
  ApplicationState& app = TheAppState();
  // What the open routing left for a document being opened is not this
  // file's; it is put back afterwards.
  struct StateRestorer {
    // Has to stay the first member: the initializers below read through it, and members are
    // initialized in declaration order. The destructor then puts the state back on every return
    // path, including a cancelled password.
    ApplicationState& app;
    std::optional<PreparedCoding> coding = app.preparedCoding;
    bool helper = app.openingHelperDocument;
    std::optional<ViewState> view = app.rememberedViewState;
    std::uint8_t sizeTableFlag = WindowsSizeTableFlag;
    ~StateRestorer() {
      app.preparedCoding = coding;
      app.openingHelperDocument = helper;
      app.rememberedViewState = view;
      WindowsSizeTableFlag = sizeTableFlag;
    }
  } restorer{app};
  // Cleared so that a plain instruction file is not opened with a coding meant for another
  // document.
  app.preparedCoding.reset();
  app.rememberedViewState.reset();
  app.openingHelperDocument = true;

  if (const int kind = CodedKindOfHead(head)) {
    // The password: none ("@"), one of the personal table, or asked.
    PreparedCoding coding;
    coding.m_fileCoding = static_cast<std::uint32_t>(kind);
    std::string password;
    if (CheckPassword(head, kNoPassword, kind, coding.m_fileKey)) {
      password = kNoPassword;
    } else {
      // Zero means the file needs no password, a positive number is a place in the table, and a
      // negative one means that nothing fitted and the user must be asked.
      const int index = FindTablePassword(head, kind, coding.m_fileKey, nullptr);
      if (index == 0) password = kNoPassword;
      else if (index > 0) password = thePasswordTable.At(index);
      else {
        std::optional<std::string> asked = AskFilePassword(head, kind, settings.instructionFile, {}, coding.m_fileKey);
        if (!asked) return std::nullopt;
        password = std::move(*asked);
      }
    }
    // Copies at most one byte less than the array holds, so its last element is never overwritten.
    std::copy_n(password.begin(), std::min(password.size(), coding.m_password.size() - 1), coding.m_password.begin());
    WipeString(password);
    // The open below takes the coding from the application state, so it is stored there before the
    // local key and password are wiped.
    app.preparedCoding = coding;
    platform::SecureWipe(coding.m_fileKey.data(), coding.m_fileKey.size());
    platform::SecureWipe(coding.m_password.data(), coding.m_password.size());
  }

  CEFADDoc doc;
  doc.m_addToRecentList = 0;
  if (!doc.OnOpenDocument(settings.instructionFile)) return std::nullopt;
  std::vector<std::string> lines;
  // Lines beyond the first 8000 are dropped. The texts are copied because the document ends with
  // this function.
  for (int i = 0; i < doc.m_lines.GetSize() && lines.size() < 8000; ++i) lines.emplace_back(doc.m_lines.Text(i));
  return lines;
}

// Installer scripts are checked and normalized: a first line "##!!", then section marks "!0" to
// "!9" in rising order. For other kinds, a first line without "##!!" makes the whole file plain
// text, copied line by line, while a script yields no records. A fault stops the writing and is
// reported; records already written stay.
void WriteInstructionRecords(CodedFileStream& out, const std::vector<std::string>& lines,
                             const PackSettings& settings) {
  const bool installer = settings.kind == kPackageInstaller;
  int highest = -1;
  bool faulty = false;
  for (std::size_t i = 0; i < lines.size() && !faulty; ++i) {
    std::string text;
    textcore::StripControlCodes(text, lines[i], true);
    if (i == 0) {
      if (!StartsWith(text, "##!!")) {
        // 10 lies above every section digit and serves as the sign for plain text, which lets all
        // lines through the test further down.
        if (installer) faulty = true;
        else highest = 10;
      } else if (installer) {
        // Looks ahead for the last "!9", because the first record has to carry its position: found
        // at index 12, the record becomes "##!! 14". The default records agree, with "!9" at index
        // 5 and the number 7. Control codes are stripped here too, so that the search sees the
        // same text as the main loop.
        std::optional<std::size_t> lastNine;
        for (std::size_t j = 0; j < lines.size(); ++j) {
          std::string stripped;
          textcore::StripControlCodes(stripped, lines[j], true);
          if (StartsWith(stripped, "!9")) lastNine = j;
        }
        if (!lastNine) faulty = true;
        else text = "##!! " + std::to_string(*lastNine + 2);
      }
    } else if (installer && highest < 9 && text.size() >= 2 && text[0] == '!' &&
               std::isdigit(static_cast<unsigned char>(text[1]))) {
      // Anything after the digit is dropped. Digits may be left out but not repeated or lowered:
      // "!3" after "!1" passes, a second "!3" is a fault. Once "!9" is reached, later marks are no
      // longer checked.
      text.resize(2);
      int d = text[1] - '0';
      if (d <= highest) faulty = true;
      else highest = d;
    }
    if (faulty) break;
    if (!(installer || highest > 9)) continue;
    // In run mode the lines of section 8 are given a leading "!", so "setup" becomes "!setup".
    // This comes before the cut, so the added character counts toward the 240 bytes.
    if (settings.runMode && highest == 8 && (text.empty() || text[0] != '!')) text = "!" + text;
    text.resize(CutAtCharacter(text, 240));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    // Sections 1 to 7 are blanked in run mode, marks included. Empty records are still written in
    // their place, so the position stored in the first record stays right.
    if (settings.runMode && highest > 0 && highest < 8) text.clear();
    WriteRecord(out, text);
  }
  if (faulty) platform::AfxMessageBox(G("解包说明文件有错"));
}

namespace {

// Writes the instruction section; false when it could not be written.
bool WriteInstructions(CFile& file, const PackSettings& settings, const std::string& program) {
  // The section opens with a plain byte: 1 when nothing follows, 0 when coded records do. Run mode
  // always gets records, the default ones if need be. The stream here is coded without the package
  // key.
  const std::optional<std::vector<std::string>> lines = ReadInstructionLines(settings);
  const std::uint8_t zero = 0, one = 1, end = 0xFF;
  if (!lines && !settings.runMode) {
    file.Write(&one, 1);
    return true;
  }
  file.Write(&zero, 1);
  CodedFileStream out(kPackageBufferSize, &file, kCodingLzhuf);
  if (!lines) WriteDefaultRecords(out, program);
  else WriteInstructionRecords(out, *lines, settings);
  out.Write(&end, 1);
  return out.Flush();
}

// Codes one file of the list into the data area at the file's position and
// sets its data offset and size. start is where the data area begins. A
// file that cannot be read to its end is reported and packed without data;
// false when the package could not be written.
bool WriteEntryData(CFile& file, std::uint64_t start, PackageFileList& list, int index, int fileNumber,
                    PackageProgress* progress, std::span<const std::uint8_t, 16> key, std::int64_t totalBytes,
                    std::int64_t& readTotal) {
  PackageFileEntry& e = list.GetEntry(index);
  std::string path = list.GetEntryPath(index, false);
  CFile in;
  // A file beyond 2 GB, or one whose data would start beyond 2 GB of the
  // data area, cannot be described by the directory's 32-bit numbers: it
  // is reported and packed without data rather than recorded wrongly.
  if (!OpenFile(in, DiskPath(path), CFile::modeRead) || in.GetLength() > 0x7FFFFFFFu ||
      file.GetPosition() - start > 0x7FFFFFFFu) {
    // An offset of -1 marks an entry without data. Returning true lets the remaining files be
    // packed.
    e.dataOffset = -1;
    platform::AfxMessageBox(path + G("打开失败!"));
    return true;
  }
  const std::uint64_t before = file.GetPosition();
  e.dataOffset = static_cast<std::int32_t>(before - start);
  // Each file gets a stream of its own, so its coded data begins exactly at the recorded offset.
  CodedFileStream out(kPackageBufferSize, &file, kCodingLzhuf, key);
  std::vector<std::uint8_t> piece(kPiece);
  std::int64_t done = 0;
  int line = -1;
  const std::int64_t expected = e.size;
  bool readFailed = false;
  for (;;) {
    std::size_t got = 0;
    try {
      got = in.Read(piece.data(), piece.size());
    } catch (const platform::CFileException&) {
      readFailed = true;
    }
    if (got == 0) break;
    // A file that grows while it is read stops here, before its length passes what the 32-bit size
    // can hold.
    if (done + static_cast<std::int64_t>(got) > 0x7FFFFFFF) break;
    // The progress line is added with the first piece, so an empty file gets none and line stays
    // -1.
    if (done == 0 && progress) {
      progress->SetStatus(2, Format("当前第 %d 个文件 %d 字节", {fileNumber, expected}));
      line = progress->AddLine(ShortPath(path));
    }
    out.Write(piece.data(), got);
    done += static_cast<std::int64_t>(got);
    readTotal += static_cast<std::int64_t>(got);
    if (progress) {
      progress->SetBar(1, platform::MulDiv(readTotal, 100, std::max<std::int64_t>(totalBytes, 1)));
      progress->SetBar(2, platform::MulDiv(done, 100, std::max<std::int64_t>(expected, 1)));
    }
  }
  // The flush has to come before the coded length is measured, as the file position does not count
  // buffered output.
  if (!out.Flush()) return false;
  // What was coded before the failure remains in the data area with no entry pointing to it; the
  // next file's offset is taken behind it.
  if (readFailed) {
    // Packed up to the failure, the file would come out shorter than it is
    // and be released as if whole: it is recorded without data instead.
    e.dataOffset = -1;
    if (progress) {
      if (line < 0) line = progress->AddLine(ShortPath(path));
      progress->SetLine(line, ShortPath(path) + " " + G("打开失败!"));
    }
    platform::AfxMessageBox(path + G("打开失败!"));
    return true;
  }
  // The size stored is the size packed, even when the file changed since
  // it was listed, so that the reader finds exactly the bytes there are.
  e.size = static_cast<std::int32_t>(done);
  const std::int64_t coded = static_cast<std::int64_t>(file.GetPosition() - before);
  // coded < done also rules out an empty file and with it a division by zero. 1000 bytes coded to
  // 400 show 60%.
  if (progress && line >= 0 && coded < done)
    progress->SetLine(line, ShortPath(path) + Format("   [%d%%被压缩]", {platform::MulDiv(done - coded, 100, done)}));
  return true;
}

// Writes the directory: its head with the preset folder, then every entry;
// false when it could not be written.
bool WriteDirectory(CFile& file, const PackageFileList& list, int lastIndex, std::span<const std::uint8_t, 16> key,
                    const PackSettings& settings) {
  CodedFileStream dir(kPackageBufferSize, &file, kCodingLzhuf, key);
  std::vector<std::uint8_t> bytes;
  const bool common = settings.fixedDate;
  std::string preset = settings.presetFolder.substr(0, CutAtCharacter(settings.presetFolder, 255));
  bytes.push_back(common ? 1 : 0);
  // The stored length counts the preset folder and the two bytes before it: a folder of 6 bytes is
  // stored as 8.
  platform::AppendLe16(bytes, static_cast<std::uint16_t>(preset.size() + 2));
  // A package that runs its program is opened by its own self-extractor only.
  bytes.push_back(static_cast<std::uint8_t>(settings.selfExtractorOnly || settings.runMode ? 1 : 0));
  bytes.push_back(static_cast<std::uint8_t>(preset.size()));
  bytes.insert(bytes.end(), preset.begin(), preset.end());
  // Each entry holds flags (2 bytes), parent (3), time (8), for files size and data offset (8),
  // then name length and name. With a common date only entry 0 carries the time, so a file named
  // "A.TXT" takes 19 bytes instead of 27. A reader must know the first head byte to find the entry
  // boundaries.
  for (int i = 0; i <= lastIndex; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    platform::AppendLe16(bytes, static_cast<std::uint16_t>(e.flags & 0xFFFF));
    const auto parent = static_cast<std::uint32_t>(e.parent);
    platform::AppendLe16(bytes, static_cast<std::uint16_t>(parent));
    bytes.push_back(static_cast<std::uint8_t>(parent >> 16));
    if (!common || i == 0) {
      const std::uint64_t time = common ? settings.givenTime : (i == 0 ? 0 : e.time);
      platform::AppendLe32(bytes, static_cast<std::uint32_t>(time));
      platform::AppendLe32(bytes, static_cast<std::uint32_t>(time >> 32));
    }
    if (!(e.flags & kPkgFolder)) {
      platform::AppendLe32(bytes, static_cast<std::uint32_t>(e.size));
      platform::AppendLe32(bytes, static_cast<std::uint32_t>(e.dataOffset));
    }
    std::size_t n = std::min<std::size_t>(e.name.size(), 255);
    // Entry 0 is shortened at a character boundary, so that no double-byte character is split;
    // other names are cut at 255 bytes.
    if (i == 0) n = CutAtCharacter(e.name, 255);
    bytes.push_back(static_cast<std::uint8_t>(n));
    bytes.insert(bytes.end(), e.name.begin(), e.name.begin() + static_cast<std::ptrdiff_t>(n));
    if (bytes.size() >= 8192) {
      dir.Write(bytes.data(), bytes.size());
      bytes.clear();
    }
  }
  dir.Write(bytes.data(), bytes.size());
  return dir.Flush();
}

}  // namespace

// Returns the length of the data area alone, without instructions and directory, or -1 when
// writing failed. The list is changed on the way: its entries receive their offsets and packed
// sizes.
std::int64_t WritePackageBody(CFile& file, PackageFileList& list, PackageProgress* progress, int lastIndex,
                              std::span<const std::uint8_t, 16> key, std::int64_t totalBytes,
                              const PackSettings& settings) {
  const std::uint64_t start = file.GetPosition();
  std::string program;
  std::int64_t readTotal = 0;
  int fileNumber = 0;
  lastIndex = std::min(lastIndex, list.GetLastIndex());
  for (int i = 0; i <= lastIndex; ++i) {
    const PackageFileEntry& e = list.GetEntry(i);
    if (e.flags & kPkgFolder) continue;
    ++fileNumber;
    // Only programs at the top level count. The first one's name is kept; a second turns it into
    // "_", which is too short to be a name accepted here and so tells WriteDefaultRecords that the
    // choice is unclear.
    if (e.parent == 0 && e.name.size() > 4 && platform::EqualsNoCase(e.name.substr(e.name.size() - 4), ".EXE"))
      program = program.empty() ? e.name : "_";
    if (!WriteEntryData(file, start, list, i, fileNumber, progress, key, totalBytes, readTotal)) return -1;
  }
  const std::int64_t dataSize = static_cast<std::int64_t>(file.GetPosition() - start);
  if (!WriteInstructions(file, settings, program) || !WriteDirectory(file, list, lastIndex, key, settings)) return -1;
  return dataSize;
}

// Lengths follow the bytes they describe, so the variable part can be taken apart from the end. A
// name length of 0 means no next volume, and filler stands before it: extraBytes 3 gives 1, 2, 3,
// the count 3, then two zero bytes.
void WritePackageTrailer(CFile& file, int lastIndex, int kind, std::int32_t dataStart, std::int32_t directoryStart,
                         std::int32_t imageSize, std::span<const std::uint8_t> header84,
                         std::optional<std::string_view> nextName, int extraBytes) {
  std::vector<std::uint8_t> t;
  platform::AppendLe32(t, static_cast<std::uint32_t>(lastIndex + 1));
  platform::AppendLe32(t, static_cast<std::uint32_t>(dataStart));
  platform::AppendLe32(t, static_cast<std::uint32_t>(directoryStart));
  platform::AppendLe16(t, 0);  // no extension bytes
  if (nextName) {
    t.insert(t.end(), nextName->begin(), nextName->end());
    platform::AppendLe16(t, static_cast<std::uint16_t>(nextName->size()));
  } else {
    int n = std::clamp(extraBytes, 0, 255);
    for (int i = 1; i <= n; ++i) t.push_back(static_cast<std::uint8_t>(i));
    t.push_back(static_cast<std::uint8_t>(n));
    platform::AppendLe16(t, 0);
  }
  if (kind != kPackageVpa) {
    platform::AppendLe32(t, static_cast<std::uint32_t>(imageSize));
    t.insert(t.end(), header84.begin(),
             header84.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(84, header84.size())));
    // A short header is padded with zeros, keeping this part at the 84 bytes that
    // PackageTrailerSize counts.
    for (std::size_t i = header84.size(); i < 84; ++i) t.push_back(0);
  }
  file.Write(t.data(), t.size());
  AppendFileChecksum(file);
}

// Spreads the start of the data over the free ranges in the output and returns what is left for
// ordinary copying. With holes of 1000 and 500 bytes and 1200 of data, the second takes 200 and
// the result is 0. The 16-bit lengths fit the buffer. The output position ends behind the last
// hole filled, so seek before appending.
std::int64_t FillStubHoles(CFile& data, CFile& output, std::span<const std::pair<std::uint16_t, std::uint16_t>> holes,
                           std::int64_t dataLength) {
  std::vector<std::uint8_t> piece(65536);
  for (auto [offset, length] : holes) {
    if (dataLength <= 0) break;
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(length, dataLength));
    std::size_t got = ReadFull(data, piece.data(), n);
    output.Seek(offset, CFile::begin);
    output.Write(piece.data(), got);
    dataLength -= static_cast<std::int64_t>(n);
  }
  return dataLength;
}

// Copies as much as the volume has room for and returns the rest: 150000 left with room for 99980
// returns 50020. A negative room copies nothing.
std::int64_t CopyVolumeData(CFile& data, CFile& output, std::int64_t left, std::int64_t room) {
  std::int64_t count = std::max<std::int64_t>(0, std::min(left, room));
  std::vector<std::uint8_t> piece(kCopyPiece);
  std::int64_t done = 0;
  while (done < count) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kCopyPiece, count - done));
    std::size_t got = ReadFull(data, piece.data(), want);
    if (got == 0) break;
    output.Write(piece.data(), got);
    done += static_cast<std::int64_t>(got);
  }
  return left - count;
}

// Copies from start to the end of the data file and then restores its read position, so a copy in
// progress can go on where it was.
void CopyFileTail(CFile& data, CFile& output, std::uint64_t start) {
  std::uint64_t keep = data.GetPosition();
  data.Seek(static_cast<std::int64_t>(start), CFile::begin);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (;;) {
    std::size_t got = ReadFull(data, piece.data(), piece.size());
    if (got == 0) break;
    output.Write(piece.data(), got);
  }
  data.Seek(static_cast<std::int64_t>(keep), CFile::begin);
}

// Returns an empty text when the settings are accepted, otherwise the message to show. It also
// adjusts the settings as it goes, so a refused set may already be partly changed.
std::string CheckPackSettings(PackSettings& settings, std::int64_t totalBytes) {
  if (totalBytes > 1000000000) return G("所选内容超过1000兆");
  const bool installer = settings.kind == kPackageInstaller;
  // Settled first, because run mode lifts the demand for an instruction file and an install path
  // below.
  settings.runMode = installer && platform::EqualsNoCase(settings.presetFolder, "run");
  if (settings.runMode) settings.selfExtractorOnly = 1;
  if (!installer) settings.selfExtractorOnly = 0;
  if (installer && !settings.runMode) {
    if (settings.instructionFile.empty()) return G("没有解包说明文件名");
    // Three characters or fewer, such as a bare drive root, are not accepted as an install path.
    if (settings.presetFolder.size() <= 3) return G("没有正确预置安装路径");
  }
  if (settings.output.empty()) return G("没有输出文件名");
  if (settings.volumeSize < kMinVolumeSize || settings.volumeSize > kDefaultVolumeSize)
    return G("压缩包的切割尺寸应在 100000 至 2000000000 之内");
  const std::string& out = settings.output;
  // Applied after the range check, and only ever lowers the size chosen for drives A and B.
  if (out.size() >= 2 && out[1] == ':' && (out[0] == 'a' || out[0] == 'A' || out[0] == 'b' || out[0] == 'B'))
    settings.volumeSize = std::min<std::int64_t>(settings.volumeSize, 1457664);
  // Run mode drops a password that was entered.
  if (settings.password.empty() || settings.runMode) settings.password = std::string(kNoPassword);
  settings.extraBytes = std::clamp(settings.extraBytes, 0, 255);
  return {};
}

}  // namespace document
