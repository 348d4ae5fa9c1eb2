/*
 * Keeps a table of personal passwords, stores it encrypted on disk, and uses it to open coded
 * files or pick a password for a document. A PasswordTableSession edits the single shared table
 * and tracks unsaved changes, while free functions ask for passwords, test them against a file
 * header and read or write the table file. Saving derives one key for the coded stream and a
 * second for scrambling entries. Loading checks the super password against the header first, then
 * derives both keys again and reads the body in exactly the order it was written. Dialog hooks
 * must be set before the table dialog can run.
 */
#include "document/files/passwords.h"

#include <algorithm>
#include <cstring>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/files/coded_header.h"
#include "document/files/settings_blobs.h"
#include "platform/byte_order.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/random.h"
#include "textcore/gbk_text.h"
#include "textcore/gbk_units.h"

namespace document {

// Entry 0 is the super password and entry 1 the path of the table file. From 2 on, an even index
// holds a password and the odd index after it holds one flags byte followed by the purpose text.
// Row 1 of the dialog is therefore password 4 and flags entry 5.
PasswordTable thePasswordTable;

namespace {

using u8 = std::uint8_t;
using platform::G;

constexpr int kTableStreamBuffer = 16382;
// The filler before the entries is written and read in units of this size, so a change here makes
// existing table files unreadable.
constexpr std::size_t kBlock = 84;
// With the flags byte in front, a stored purpose takes at most 99 bytes, which is the limit the
// reader enforces.
constexpr std::size_t kMaxPurpose = 98;

// Changes ASCII letters only and does not depend on the locale, so keys derived from the result
// are the same on each machine.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Wipes the string when it goes out of scope.
struct Wiped {
  std::string value;
  ~Wiped() { WipeString(value); }
};

// The 18-byte mark of the table file over bytes 2..19 of its header.
std::array<u8, 20> TableMark() {
  std::array<u8, 20> mark{};
  mark[0] = mark[1] = 0x07;
  std::memcpy(mark.data() + 2, kPasswordTableMark.data(), kPasswordTableMark.size());
  return mark;
}

// K2: the key of a kind-10 header made with the fixed salt.
std::array<u8, 16> SecondKey(std::string_view superPassword) {
  std::array<u8, 32> salt;
  salt.fill(0x6B);
  std::array<u8, kCodedHeaderLength> header{};
  std::array<u8, 16> key{};
  MakeCodedHeader(header, kCodedKindPackage, superPassword, salt, key);
  platform::SecureWipe(header.data(), header.size());
  return key;
}

// XORs each byte with a key byte, taken from the end of k2 backwards, plus the position. Byte 0
// uses k2[15], byte 15 uses k2[0] + 15, and byte 16 uses k2[15] + 16. As XOR undoes itself, the
// same call scrambles on writing and restores on reading.
void ScrambleEntry(std::string& bytes, const std::array<u8, 16>& k2) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(static_cast<u8>(bytes[i]) ^ static_cast<u8>((k2[15 - (i % 16)] + i) & 0xFF));
}

// Picks one of the eight 16-bit words of k2 by entry index: entry 2 uses bytes 4 and 5, and so
// does entry 10. Passing j or j % 8 gives the same mask.
std::uint16_t LengthMask(const std::array<u8, 16>& k2, int j) {
  return platform::LoadLe16(k2.data() + 2 * (static_cast<unsigned>(j) % 8));
}

// A path that is too long leaves the remembered one unchanged. The strict comparison with the
// area's size keeps at least one zero byte after the path.
void RememberTablePath(std::string_view path) {
  if (path.size() >= 260) return;
  auto& area = theAppSettingsExtra.area88;
  if (path.size() >= area.size()) return;  // the settings record holds shorter paths only
  area.fill(0);
  std::copy(path.begin(), path.end(), area.begin());
}

// An entry can carry both flags at once, so the combined case has to be tested before the single
// ones.
std::string StateText(u8 flags) {
  const bool opening = flags & PasswordTable::kOpening;
  const bool byDefault = flags & PasswordTable::kDefault;
  if (opening && byDefault) return G("打开文件") + "," + G("加密时的默认密码");
  if (opening) return G("打开文件");
  if (byDefault) return G("加密时的默认密码");
  return G("(未用)");
}

FilePasswordDialog& PasswordDialogHook() {
  static FilePasswordDialog hook;
  return hook;
}

std::function<int(int)>& DialogHook() {
  static std::function<int(int)> hook;
  return hook;
}

}  // namespace

// The wipe must come before clear(), which sets the size to 0 and would leave nothing to
// overwrite.
void WipeString(std::string& s) {
  platform::SecureWipe(s.data(), s.size());
  s.clear();
  s.shrink_to_fit();
}

std::string PasswordTableFilter() { return G("个人密码表文件(*.PWD)|*.PWD||"); }

// ---------------------------------------------------------------------------
// Entering passwords

bool ValidatePassword(std::string& text, int minimum, int maximum) {
  if (text == kNoPassword) {
    platform::AfxMessageBox(G("注意:这个特殊密码相当于没有密码!"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  bool printable = text.empty() || (text.front() != ' ' && text.back() != ' ');
  for (char& c : text) {
    const auto b = static_cast<u8>(c);
    if (b < 0x20 || b > 0x7E) printable = false;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!printable) {
    platform::AfxMessageBox(G("密码中只能使用可打印的单字节字符"), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  const int length = static_cast<int>(text.size());
  if (length < minimum) {
    platform::AfxMessageBox(G("密码太短!"), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  if (length > maximum) {
    platform::AfxMessageBox(G("密码太长!"), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  return true;
}

// Asks twice and starts again from the first box after an invalid or mismatched entry, with no
// limit on rounds. Cancelling either box, or leaving the first one empty, returns false with
// output untouched.
bool AskPassword(std::string& output, std::string_view prompt, int minimum, int maximum) {
  for (;;) {
    Wiped first;
    {
      std::optional<std::string> entry = platform::CurrentPrompter().PasswordBox(prompt, G("《输入密码》对话框"));
      if (!entry) return false;
      first.value = std::move(*entry);
    }
    if (first.value.empty()) return false;
    if (!ValidatePassword(first.value, minimum, maximum)) continue;
    Wiped second;
    {
      std::optional<std::string> entry = platform::CurrentPrompter().PasswordBox(prompt, G("《复核密码》对话框"));
      if (!entry) return false;
      second.value = std::move(*entry);
    }
    // The first entry is in upper case by now and the second is still as typed, so the comparison
    // has to ignore case. The caller receives the upper-case form.
    if (platform::EqualsNoCase(first.value, second.value)) {
      WipeString(output);
      output = first.value;
      return true;
    }
    platform::AfxMessageBox(G("密码复核错！"), platform::MB_OK | platform::MB_ICONSTOP);
  }
}

int ConfirmPasswordUse(std::string_view password, std::optional<std::string_view> text, unsigned style) {
  // Returned without showing a message. It differs from IDYES, so a caller that tests for IDYES
  // takes it as a refusal.
  if (password.empty() || password == kNoPassword) return 5;
  std::string message = G("这是一个128位加密算法! 若忘了密码,\r\r我们开发人员也将爱莫能助,请您务必\r\r记住密码!");
  if (text) {
    message += G("\r\r● 现在使用的密码其用途说明是:\r\r");
    message += *text;
  }
  return platform::AfxMessageBox(message, style);
}

void SetFilePasswordDialog(FilePasswordDialog dialog) { PasswordDialogHook() = std::move(dialog); }

// Returns the password that fits the header and leaves its key in key, or nothing after a cancel
// or five failures. An installed dialog replaces the whole procedure, the table search included.
// Otherwise the table is searched first if tryTable is set, and the user is asked only when no
// entry fits.
std::optional<std::string> AskFilePassword(std::span<const std::uint8_t> header, int kind, std::string_view fileName,
                                           std::string_view prompt, std::span<std::uint8_t, 16> key, bool tryTable) {
  if (const FilePasswordDialog& dialog = PasswordDialogHook())
    return dialog(header, kind, fileName, prompt, tryTable, key);
  std::vector<std::string> tried;
  if (tryTable) {
    const int index = FindTablePassword(header, kind, key, &tried);
    if (index >= 0) {
      for (std::string& t : tried) WipeString(t);
      // Index 0 is not the super password here: it is how FindTablePassword reports that the file
      // opens with kNoPassword.
      return index == 0 ? std::string(kNoPassword) : thePasswordTable.At(index);
    }
  }
  std::string label = prompt.empty() ? G("请输入下列文件的密码:") : std::string(prompt);
  label += "\n";
  label += fileName;
  std::optional<std::string> accepted;
  for (int attempt = 0; attempt < 5 && !accepted; ++attempt) {
    std::optional<std::string> entry = platform::CurrentPrompter().PasswordBox(label, G("密码校验对话框"));
    if (!entry) break;
    Wiped typed{std::move(*entry)};
    std::string trimmed = typed.value;
    trimmed.erase(0, static_cast<std::size_t>(textcore::TrimBlanks(trimmed)));  // both ends
    // Passwords are stored and turned into keys in upper case, so the typed text has to be raised
    // before it is checked.
    Wiped upper{Upper(trimmed)};
    WipeString(trimmed);
    // An empty entry is not checked but still uses up one of the five attempts.
    if (!upper.value.empty() && CheckPassword(header, upper.value, kind, key, &tried)) {
      accepted = upper.value;
      break;
    }
    platform::AfxMessageBox(attempt < 4 ? G("密码输入错,请重新输入!") : G("密码不正确,您不能如愿进行!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
  }
  for (std::string& t : tried) WipeString(t);
  return accepted;
}

// ---------------------------------------------------------------------------
// The table

void PasswordTable::Truncate(int size) {
  while (static_cast<int>(entries_.size()) > std::max(size, 0)) {
    WipeString(entries_.back());
    entries_.pop_back();
  }
}

// Steps by two so that a purpose text is never taken for a password. The result is 2 or a higher
// even index, or -1 when nothing matches.
int PasswordTable::FindPassword(std::string_view password) const {
  for (int j = 2; j <= LastIndex(); j += 2)
    if (platform::EqualsNoCase(At(j), password)) return j;
  return -1;
}

// Returns 0 if the file opens with kNoPassword, the even index of the first fitting entry, or -1.
// Only entries with the opening flag set are tried, so a stored password without it does not open
// files by itself.
int FindTablePassword(std::span<const std::uint8_t> header, int kind, std::span<std::uint8_t, 16> key,
                      std::vector<std::string>* tried) {
  if (CheckPassword(header, kNoPassword, kind, key, tried)) return 0;
  const PasswordTable& table = thePasswordTable;
  for (int j = 2; j + 1 <= table.LastIndex(); j += 2) {
    const std::string& flags = table.At(j + 1);
    if (flags.empty() || !(static_cast<u8>(flags[0]) & PasswordTable::kOpening)) continue;
    if (CheckPassword(header, table.At(j), kind, key, tried)) return j;
  }
  return -1;
}

// Takes the index of a flags entry, not of a password: row 0 is passed as 3. An even index would
// alter the first character of a password. The flag is cleared throughout before it is set, so at
// most one entry is the default.
int SetDefaultTablePassword(int index) {
  PasswordTable& table = thePasswordTable;
  if (index < 0 || index > table.LastIndex()) return -1;
  for (int j = 3; j <= table.LastIndex(); j += 2) {
    std::string& entry = table.At(j);
    if (!entry.empty() && entry[0] != 0)
      entry[0] = static_cast<char>(static_cast<u8>(entry[0]) & ~PasswordTable::kDefault);
  }
  std::string& chosen = table.At(index);
  if (!chosen.empty() && chosen[0] != 0)
    chosen[0] = static_cast<char>(static_cast<u8>(chosen[0]) | PasswordTable::kDefault);
  return index;
}

// ---------------------------------------------------------------------------
// The table file

PasswordFileResult WritePasswordTableFile(const PasswordTable& table, const std::filesystem::path& path) {
  if (table.Size() < 1 || table.At(0).empty()) return PasswordFileResult::kNotAccepted;
  const std::string& super = table.At(0);
  std::array<u8, kCodedHeaderLength> header{};
  std::array<u8, 16> k1{};
  if (MakeCodedHeader(header, kCodedKindPackage, super, {}, k1) != kCodedHeaderLength)
    return PasswordFileResult::kNotAccepted;
  const std::array<u8, 20> mark = TableMark();
  // The mark has to go in after MakeCodedHeader has filled the header, and it replaces the first
  // 20 bytes. Bytes 20 to 83 stay as made.
  std::copy(mark.begin(), mark.end(), header.begin());
  std::array<u8, 16> k2 = SecondKey(super);

  platform::CMemFile memory;
  memory.Write(header.data(), header.size());
  bool ok = true;
  {
    CodedFileStream stream(kTableStreamBuffer, &memory, kCodingLzhuf, k1);
    std::array<u8, kBlock> block{};
    // The amount of filler depends on the key: with k2[6] equal to 3 there are four blocks, 336
    // bytes, before the count. The range is 1 to 256 blocks, and the reader must skip the same
    // number.
    for (int b = 0; b <= k2[6]; ++b) {
      platform::SecureRandomBytes(block);
      block[kBlock - 1] = 0x1A;
      stream.Write(block.data(), block.size());
    }
    u8 four[4];
    platform::StoreLe32(four, static_cast<std::uint32_t>(table.LastIndex()) ^ platform::LoadLe32(k2.data() + 9));
    stream.Write(four, 4);
    for (int j = 2; j <= table.LastIndex(); ++j) {
      // A copy is scrambled because ScrambleEntry works in place and the table in memory must stay
      // readable after saving.
      Wiped entry{table.At(j)};
      u8 two[2];
      platform::StoreLe16(two, static_cast<std::uint16_t>(entry.value.size() ^ LengthMask(k2, j)));
      stream.Write(two, 2);
      ScrambleEntry(entry.value, k2);
      stream.Write(entry.value);
    }
    // Nothing reads these blocks back, since the reader stops at the stored last index.
    for (int b = 0; b < 84; ++b) {
      platform::SecureRandomBytes(block);
      stream.Write(block.data(), block.size());
    }
    // Coded data must be flushed before the memory file is detached below. The enclosing block
    // also ends the stream before k1 is wiped.
    ok = stream.Flush();
  }
  platform::SecureWipe(k1.data(), k1.size());
  platform::SecureWipe(k2.data(), k2.size());
  if (!ok) return PasswordFileResult::kWriteFailed;
  std::vector<u8> bytes = memory.Detach();
  const std::error_code ec =
      platform::WriteFileSafely(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!ec) return PasswordFileResult::kDone;
  std::error_code exists;
  // Separates a missing folder from a failed write. A bare file name has no parent path, so the
  // current folder is tested instead.
  return std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path(), exists)
             ? PasswordFileResult::kWriteFailed
             : PasswordFileResult::kCannotCreate;
}

// Returns the header only when all 84 bytes could be read and the first 16 match the mark. The
// loop is there because one Read may deliver fewer bytes than requested.
std::optional<std::array<std::uint8_t, 84>> ReadPasswordTableHeader(const std::filesystem::path& path) {
  platform::CFile file;
  if (!file.Open(path, platform::CFile::modeRead)) return std::nullopt;
  std::array<u8, kCodedHeaderLength> header{};
  std::size_t got = 0;
  try {
    while (got < header.size()) {
      const std::size_t n = file.Read(header.data() + got, header.size() - got);
      if (n == 0) break;
      got += n;
    }
  } catch (const platform::CFileException&) {
    return std::nullopt;
  }
  const std::array<u8, 20> mark = TableMark();
  if (got != header.size() || !std::equal(mark.begin(), mark.begin() + 16, header.begin())) return std::nullopt;
  return header;
}

// Fills the stream key through CheckPassword and derives the entry key only once the password has
// been accepted. Upper is needed because the writer's entry 0 is in upper case and SecondKey does
// not convert.
std::optional<PasswordTableKeys> PasswordTableKeysFor(std::span<const std::uint8_t> header,
                                                      std::string_view superPassword) {
  PasswordTableKeys keys;
  if (!CheckPassword(header, superPassword, kCodedKindPackage, keys.file)) return std::nullopt;
  keys.entries = SecondKey(Upper(superPassword));
  return keys;
}

PasswordTableKeys::~PasswordTableKeys() {
  platform::SecureWipe(file.data(), file.size());
  platform::SecureWipe(entries.data(), entries.size());
}

// Expects the file to stand just after the header. The table is cleared only once the leading
// filler has been read, so kDataError leaves the old contents in place. After that the result is
// kDone even if the entries break off early; those read so far are kept.
PasswordFileResult ReadPasswordTableBody(PasswordTable& table, platform::CFile& file, const PasswordTableKeys& keys,
                                         std::string_view superPassword, std::string_view displayPath) {
  const std::array<u8, 16>& k2 = keys.entries;
  CodedFileStream stream(kTableStreamBuffer, &file, kCodingLzhuf, keys.file);
  std::array<u8, kBlock> block{};
  for (int b = 0; b <= k2[6]; ++b) {
    if (stream.Read(block.data(), block.size()) != block.size() || stream.dataError)
      return PasswordFileResult::kDataError;
  }
  table.Clear();
  table.Add(Upper(superPassword));
  table.Add(std::string(displayPath));
  u8 four[4];
  if (stream.Read(four, 4) == 4 && !stream.dataError) {
    // Held in 64 bits so that a damaged count, up to 4294967295, can neither turn negative nor
    // overflow j.
    const auto last = static_cast<std::int64_t>(platform::LoadLe32(four) ^ platform::LoadLe32(k2.data() + 9));
    // The count is bounded by what can be read: every entry is read before
    // it is kept, and the reading stops at the first bad one.
    for (std::int64_t j = 2; j <= last; ++j) {
      u8 two[2];
      if (stream.Read(two, 2) != 2 || stream.dataError) break;
      const int length = platform::LoadLe16(two) ^ LengthMask(k2, static_cast<int>(j % 8));
      const bool isPassword = j % 2 == 0;
      // The length is checked before memory is reserved for it. Passwords need at least one byte,
      // while a purpose entry may be empty and may reach 99 bytes, flags included.
      if (isPassword ? (length < 1 || length > static_cast<int>(kMaxPasswordLength)) : length > 99) break;
      std::string entry(static_cast<std::size_t>(length), '\0');
      if (stream.Read(entry.data(), entry.size()) != entry.size() || stream.dataError) {
        WipeString(entry);
        break;
      }
      ScrambleEntry(entry, k2);
      table.Add(std::move(entry));
    }
  }
  // A password without its entry is not kept.
  if (table.Size() > 2 && table.Size() % 2 == 1) table.Truncate(table.Size() - 1);
  RememberTablePath(displayPath);
  return PasswordFileResult::kDone;
}

PasswordFileResult ReadPasswordTableFile(PasswordTable& table, const std::filesystem::path& path,
                                         std::string_view superPassword, std::string_view displayPath) {
  const std::optional<std::array<u8, 84>> header = ReadPasswordTableHeader(path);
  if (!header) return PasswordFileResult::kNotATable;
  const std::optional<PasswordTableKeys> keys = PasswordTableKeysFor(*header, superPassword);
  if (!keys) return PasswordFileResult::kNotAccepted;
  platform::CFile file;
  if (!file.Open(path, platform::CFile::modeRead)) return PasswordFileResult::kNotATable;
  try {
    file.Seek(kCodedHeaderLength, platform::CFile::begin);
  } catch (const platform::CFileException&) {
    return PasswordFileResult::kDataError;
  }
  return ReadPasswordTableBody(table, file, *keys, superPassword, displayPath);
}

// ---------------------------------------------------------------------------
// The dialog's commands

PasswordTableSession::PasswordTableSession(std::span<const std::uint8_t> header, int kind,
                                           std::array<std::uint8_t, 16>* key, std::vector<std::string>* tried)
    : header_(header.begin(), header.end()), kind_(kind), key_(key), tried_(tried) {
  chooseFileToOpen = [](std::string_view name) {
    return CurrentShell().ChooseFileToOpen(G("从文件读入"), PasswordTableFilter(), name);
  };
}

PasswordTableSession::~PasswordTableSession() = default;

// Loads a table only if none with a complete pair is in memory. While constructing_ is set, Load
// does not offer to save, and a successful unlock sets result without closing the session.
void PasswordTableSession::Start() {
  if (thePasswordTable.LastIndex() > 2) return;
  constructing_ = true;
  Load();
  constructing_ = false;
}

// A row counts only when both its password and its purpose entry exist. The blank last line from
// Rows() is thus rejected: with a last index of 5, rows 0 and 1 are valid and row 2 is not.
bool PasswordTableSession::ValidRow(int row) const {
  return row >= 0 && PasswordIndex(row) + 1 <= thePasswordTable.LastIndex();
}

std::vector<PasswordTableSession::Row> PasswordTableSession::Rows() const {
  std::vector<Row> rows;
  const PasswordTable& table = thePasswordTable;
  for (int j = 2; j + 1 <= table.LastIndex(); j += 2) {
    Row row;
    const int index = (j - 2) / 2;
    // The mask is 32 characters whatever the password, so it does not give away the length.
    row.password = index == shownRow ? table.At(j) : std::string(32, '*');
    const std::string& entry = table.At(j + 1);
    row.purpose = entry.size() > 1 ? entry.substr(1) : std::string();
    row.state = StateText(entry.empty() ? 0 : static_cast<u8>(entry[0]));
    rows.push_back(std::move(row));
  }
  if (table.Size() >= 2) rows.emplace_back();
  return rows;
}

// A result of 0 also counts as success, because it means the file opens with kNoPassword.
void PasswordTableSession::TryUnlock() {
  if (!key_) return;
  result = FindTablePassword(header_, kind_, *key_, tried_);
  if (!constructing_ && result >= 0) closed = true;
}

// Returns nothing, so callers carry on whether the user saved, declined or gave up halfway.
void PasswordTableSession::OfferSave() {
  if (!changed) return;
  if (platform::AfxMessageBox(G("密码表修改后尚未保存,建议您保存。\n\n    您需要保存吗?"),
                              platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) == platform::IDOK)
    Save();
}

// Offers to save the current table before it can be replaced. A cancel, a file without the mark or
// a wrong password ends the command with the table as it was.
void PasswordTableSession::Load() {
  if (!constructing_) {
    shownRow = -1;
    OfferSave();
  }
  const std::string defaultName = thePasswordTable.Size() > 1 ? thePasswordTable.At(1) : std::string();
  std::optional<std::string> chosen = chooseFileToOpen ? chooseFileToOpen(defaultName) : std::nullopt;
  if (!chosen) return;
  const std::filesystem::path path = platform::ResolvePathNoCase(platform::GbkToUtf8(*chosen));
  const std::optional<std::array<u8, 84>> header = ReadPasswordTableHeader(path);
  if (!header) return;
  std::array<u8, 16> key{};
  std::optional<std::string> super =
      AskFilePassword(*header, kCodedKindDocument, *chosen, G("请输入下列密码表文件的超级密码:"), key);
  // Only the password is needed from here on; ReadPasswordTableFile derives its own keys from it.
  platform::SecureWipe(key.data(), key.size());
  if (!super) return;
  Wiped superPassword{std::move(*super)};
  const PasswordFileResult r = ReadPasswordTableFile(thePasswordTable, path, superPassword.value, *chosen);
  if (r == PasswordFileResult::kDataError) {
    platform::AfxMessageBox(G("文件数据错"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  if (r != PasswordFileResult::kDone) return;
  changed = false;
  TryUnlock();
}

// Guards the commands that reveal a password or change the super password. The super password is
// asked for if there is one, otherwise the first stored password, and a table with neither passes
// at once. Case is ignored and five attempts are given.
bool PasswordTableSession::ConfirmOwner() {
  const PasswordTable& table = thePasswordTable;
  const bool hasSuper = table.Size() > 0 && !table.At(0).empty();
  if (table.Size() == 0 || (!hasSuper && !table.HasPasswords())) return true;
  const std::string& stored = hasSuper ? table.At(0) : table.At(2);
  const std::string label =
      G("请输入当前密码表的:") + "\n" + (hasSuper ? G("    超 级 密 码") : G("    第 一 个 密 码"));
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::optional<std::string> entry = platform::CurrentPrompter().PasswordBox(label, G("密码校验对话框"));
    if (!entry) return false;
    Wiped typed{std::move(*entry)};
    typed.value.erase(0, static_cast<std::size_t>(textcore::TrimBlanks(typed.value)));  // both ends
    if (platform::EqualsNoCase(typed.value, stored)) return true;
    platform::AfxMessageBox(attempt < 4 ? G("密码输入错,请重新输入!") : G("密码不正确,您不能如愿进行!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
  }
  return false;
}

void PasswordTableSession::SetSuperPassword() {
  shownRow = -1;
  if (!ConfirmOwner()) return;
  Wiped super;
  if (!AskPassword(super.value, G("请键入 新的 超级密码:"), 8, 32)) return;
  platform::AfxMessageBox(G("请务必记住刚才设定的超级密码!\n\n否则后果很严重的。"),
                          platform::MB_OK | platform::MB_ICONEXCLAMATION);
  PasswordTable& table = thePasswordTable;
  if (table.Size() == 0) table.Add(std::string());
  WipeString(table.At(0));
  table.At(0) = super.value;
  // Without passwords there is nothing to save, and Save returns at once, so the table is not
  // marked as changed.
  if (table.HasPasswords()) changed = true;
}

// A password already in the table is not added again: its purpose is replaced, along with its
// flags byte. Cancelling, or leaving the purpose blank, changes nothing.
void PasswordTableSession::AddPassword() {
  PasswordTable& table = thePasswordTable;
  if (table.LastIndex() > PasswordTable::kMaxLastIndex) return;
  shownRow = -1;
  Wiped password;
  if (!AskPassword(password.value, G("请键入 要追加的 密码:"), 1, 32)) return;
  const int known = table.FindPassword(password.value);
  std::string initial = G("说明:如果不填写用途，则追加无效!");
  if (known >= 0 && known + 1 <= table.LastIndex() && table.At(known + 1).size() > 1)
    initial = table.At(known + 1).substr(1);
  std::optional<std::string> purpose =
      platform::CurrentPrompter().InputBox(G("请填写刚才所追加的密码之用途:"), G("EFAD2000 输入对话框"), initial);
  if (!purpose) return;
  textcore::TrimBlanks(*purpose);
  std::size_t begin = 0;
  while (begin < purpose->size() && (*purpose)[begin] == ' ') ++begin;
  purpose->erase(0, begin);
  if (purpose->empty()) return;
  // At most 98 bytes, never half a double-byte character.
  std::size_t end = 0;
  while (end < purpose->size()) {
    const std::size_t width = textcore::IsTextLeadByte((*purpose)[end]) ? 2 : 1;
    // If 97 bytes are taken and a double-byte character follows, 97 + 2 exceeds 98 and the text
    // ends at 97.
    if (end + width > kMaxPurpose) break;
    end += width;
  }
  purpose->resize(end);
  std::string entry(1, static_cast<char>(PasswordTable::kNoFlags));
  entry += *purpose;
  int row;
  if (known >= 0) {
    if (known + 1 > table.LastIndex()) table.Add(std::string());
    table.At(known + 1) = entry;
    row = (known - 2) / 2;
  } else {
    while (table.Size() < 2) table.Add(std::string());
    table.Add(password.value);
    table.Add(entry);
    row = (table.LastIndex() - 3) / 2;
  }
  (void)row;
  changed = true;
  if (known >= 0 && UnlockMode()) TryUnlock();
}

// Hiding needs neither a valid row nor a password, whereas showing a row requires ConfirmOwner.
void PasswordTableSession::ShowOrMask(int row) {
  if (shownRow >= 0) {
    shownRow = -1;
    return;
  }
  if (!ValidRow(row)) {
    platform::AfxMessageBox(G("没有密码被选中"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  if (ConfirmOwner()) shownRow = row;
}

void PasswordTableSession::MakeDefault(int row) {
  if (!ValidRow(row)) {
    platform::AfxMessageBox(G("没有密码被选中"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  shownRow = -1;
  SetDefaultTablePassword(PasswordIndex(row) + 1);
  changed = true;
}

void PasswordTableSession::ToggleOpening(int row) {
  if (!ValidRow(row)) return;
  std::string& entry = thePasswordTable.At(PasswordIndex(row) + 1);
  if (entry.empty() || entry[0] == 0) return;
  entry[0] = static_cast<char>(static_cast<u8>(entry[0]) ^ PasswordTable::kOpening);
  changed = true;
  // Only setting the flag can make another password available to FindTablePassword, so clearing it
  // does not start a new attempt.
  if (UnlockMode() && (static_cast<u8>(entry[0]) & PasswordTable::kOpening)) TryUnlock();
}

// The super password supplies both keys, so the user is asked for one if it is missing, and it is
// tested again because that dialog can be cancelled. The path and the changed mark are updated
// only after a successful write.
void PasswordTableSession::Save() {
  PasswordTable& table = thePasswordTable;
  if (!table.HasPasswords()) return;
  shownRow = -1;
  if (table.At(0).empty()) SetSuperPassword();
  if (table.At(0).empty()) {
    platform::AfxMessageBox(G("没有超级密码，不能保存密码表"), platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  std::optional<std::string> chosen = chooseFileToSave ? chooseFileToSave(table.At(1)) : std::nullopt;
  if (!chosen) return;
  const std::filesystem::path path = platform::ResolvePathNoCase(platform::GbkToUtf8(*chosen));
  const PasswordFileResult r = WritePasswordTableFile(table, path);
  if (r != PasswordFileResult::kDone) {
    // The file could not be made: the user learns that the table is not
    // saved and where.
    platform::AfxMessageBox(G("密码表文件不能建立或写入:\r\r") + *chosen + G("\r\r密码表没有被保存!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return;
  }
  RememberTablePath(*chosen);
  table.At(1) = *chosen;
  changed = false;
  platform::AfxMessageBox(
      G("密码表已被双重加密后保存在文件\r\r") + *chosen +
          G("\r\r中，请注意备份此文件并妥善保存。\n\n且要牢记超级密码!!!\n\n否则，后果会很严重的。"),
      platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Saving is offered first, while the super password and the entries still exist. Cutting the table
// to two entries keeps the path, which Load then proposes as the file name.
void PasswordTableSession::Unregister() {
  OfferSave();
  PasswordTable& table = thePasswordTable;
  if (table.Size() > 0) WipeString(table.At(0));
  table.Truncate(std::min(table.Size(), 2));
  shownRow = -1;
  closed = true;
}

// MakeDefault marks the table as changed, so OfferSave asks here even if nothing else was edited.
// The result is the index of the password in the table, not the row.
void PasswordTableSession::Ok(int row) {
  if (!ValidRow(row)) {
    platform::AfxMessageBox(G("没有密码被选中"), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return;
  }
  MakeDefault(row);
  OfferSave();
  result = PasswordIndex(row);
  closed = true;
}

void PasswordTableSession::Cancel() {
  shownRow = -1;
  OfferSave();
  closed = true;
}

void SetPasswordTableDialog(std::function<int(int kind)> run) { DialogHook() = std::move(run); }

int RunPasswordTableDialog(int kind) { return DialogHook() ? DialogHook()(kind) : -1; }

// ---------------------------------------------------------------------------
// The document's commands

void CEFADDoc::OnPasswordTable() {
  const int index = RunPasswordTableDialog(kCodedKindDocument);
  PasswordTable& table = thePasswordTable;
  if (index < 2 || index > table.LastIndex() || table.At(index).empty()) return;
  std::string text =
      index + 1 <= table.LastIndex() && table.At(index + 1).size() > 1 ? table.At(index + 1).substr(1) : std::string();
  text += G("\r\r● 你确定用此密码加密当前文件吗？");
  const std::string& password = table.At(index);
  if (ConfirmPasswordUse(password, text, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) return;
  m_fileCoding = 8;
  // Wiping first keeps the tail of a longer old password from remaining behind a shorter new one.
  platform::SecureWipe(m_password.data(), m_password.size());
  std::copy_n(password.begin(), std::min(password.size(), kMaxPasswordLength), m_password.begin());
  m_passwordJustSet = 1;
  SetModifiedFlag(true);
  TheMainWindowQueue().PostCommand(kCommandFileSave);
}

// Looks for ten names beside the document: "note.txt" gives "note.BAK" and "note.BK1" to
// "note.BK9". Each one that exists as a regular file gets its own question, and a failed deletion
// is not reported.
void CEFADDoc::WarnUnencryptedBackups(std::string_view documentPath) {
  // The extension is that of the file's own name, never of a folder.
  std::string base(documentPath);
  const std::size_t slash = base.find_last_of("/\\");
  const std::size_t dot = base.rfind('.');
  // In "D:\a.b\note" the last dot comes before the last separator, so nothing is cut and the
  // backup is "D:\a.b\note.BAK".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  std::vector<std::string> names = {base + ".BAK"};
  for (char d = '1'; d <= '9'; ++d) names.push_back(base + ".BK" + d);
  const std::filesystem::path saved = platform::ResolvePathNoCase(platform::GbkToUtf8(documentPath));
  for (const std::string& name : names) {
    const std::filesystem::path path = platform::ResolvePathNoCase(platform::GbkToUtf8(name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    // A document saved under a backup's name ("a.BAK") is no backup of
    // itself: the file just saved is never offered for deletion.
    if (std::filesystem::equivalent(path, saved, ec)) continue;
    const std::string question =
        G("提醒您注意: 相关的后备文件\n\n    ") + name + G("\n\n    可能尚未加密! 您要删除它吗?");
    if (platform::AfxMessageBox(question, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
      std::filesystem::remove(path, ec);
  }
}

}  // namespace document
