// Passwords: the rules a password meets, its entry with confirmation, the
// warning before one is used, and the personal password table (the user's
// passwords with their purposes, kept in a file protected by a super
// password) with the commands of the dialog that manages it.
//
// Passwords are printable single-byte ASCII, upper-cased, at most 32
// characters; "@" alone means "compressed, no password". Every buffer that
// held a typed password is wiped once it is no longer needed; nothing here
// logs a password.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class CFile;
}

namespace document {

// Overwrites the string's bytes and empties it.
void WipeString(std::string& s);

// True when acceptable; upper-cases the text in place. Tells the user why
// a password is refused.
bool ValidatePassword(std::string& text, int minimum, int maximum);
// Asks for a password and its confirmation; true with the accepted password
// (upper-cased) in output, false when the user cancels or enters nothing.
bool AskPassword(std::string& output, std::string_view prompt, int minimum, int maximum);
// The warning before a password is used; 5 without a question for an empty
// password or "@".
int ConfirmPasswordUse(std::string_view password, std::optional<std::string_view> text, unsigned style);
// Asks for the password of a coded file until it opens the header (four
// retries); the accepted password, upper-cased, with the key, or none. With
// tryTable the personal password table is tried first, and nothing is asked
// when one of its passwords flagged for opening fits ("@" when the file
// needs none). The window program's password check dialog asks when one is
// installed, otherwise the prompter's password box.
std::optional<std::string> AskFilePassword(std::span<const std::uint8_t> header, int kind, std::string_view fileName,
                                           std::string_view prompt, std::span<std::uint8_t, 16> key,
                                           bool tryTable = false);
// The password check dialog of the window program: the same arguments and
// answer as AskFilePassword. Installing an empty function removes it.
using FilePasswordDialog =
    std::function<std::optional<std::string>(std::span<const std::uint8_t> header, int kind, std::string_view fileName,
                                             std::string_view prompt, bool tryTable, std::span<std::uint8_t, 16> key)>;
void SetFilePasswordDialog(FilePasswordDialog dialog);

// The personal password table: entry 0 the super password, 1 the path of
// the table file, then pairs of a password and its entry (a flags byte and
// the purpose).
class PasswordTable {
 public:
  static constexpr std::uint8_t kNoFlags = 0x20;
  static constexpr std::uint8_t kOpening = 0x01;  // tried when a protected file is opened
  static constexpr std::uint8_t kDefault = 0x02;  // the default password for encryption
  static constexpr int kMaxLastIndex = 256;       // no additions beyond

  PasswordTable() = default;
  ~PasswordTable() { Clear(); }
  PasswordTable(const PasswordTable&) = delete;
  PasswordTable& operator=(const PasswordTable&) = delete;

  int LastIndex() const { return static_cast<int>(entries_.size()) - 1; }
  int Size() const { return static_cast<int>(entries_.size()); }
  bool HasPasswords() const { return LastIndex() >= 3; }
  std::string& At(int i) { return entries_[static_cast<std::size_t>(i)]; }
  const std::string& At(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  void Add(std::string entry) { entries_.push_back(std::move(entry)); }
  // Removes (and wipes) every entry from the index on.
  void Truncate(int size);
  void Clear() { Truncate(0); }
  // The index of the password equal to the text without regard to case, or -1.
  int FindPassword(std::string_view password) const;

 private:
  std::vector<std::string> entries_;
};

extern PasswordTable thePasswordTable;

// The table index of the first password flagged for opening that opens the
// header, 0 when "@" opens it, or -1.
int FindTablePassword(std::span<const std::uint8_t> header, int kind, std::span<std::uint8_t, 16> key,
                      std::vector<std::string>* tried);
// Makes the flags entry at the index the only default; the index, or -1.
int SetDefaultTablePassword(int index);

// The personal password table file.
// "个人密码表文件(*.PWD)|*.PWD||" (GBK).
std::string PasswordTableFilter();
enum class PasswordFileResult { kDone, kNotATable, kNotAccepted, kDataError, kCannotCreate, kWriteFailed };
// Writes the table (the super password in entry 0) to the file through a
// temporary file in the same folder, so a failed write leaves an older file
// as it was.
PasswordFileResult WritePasswordTableFile(const PasswordTable& table, const std::filesystem::path& path);
// The first 84 bytes of the file when it is a password table file.
std::optional<std::array<std::uint8_t, 84>> ReadPasswordTableHeader(const std::filesystem::path& path);
// The keys that a table file's header and its super password give (wiped
// when let go); none when the super password does not open the header.
// Deriving them is slow on purpose.
struct PasswordTableKeys {
  std::array<std::uint8_t, 16> file{};     // of the coded stream
  std::array<std::uint8_t, 16> entries{};  // of the entries' lengths and bytes
  PasswordTableKeys() = default;
  PasswordTableKeys(const PasswordTableKeys&) = default;
  PasswordTableKeys& operator=(const PasswordTableKeys&) = default;
  ~PasswordTableKeys();
};
std::optional<PasswordTableKeys> PasswordTableKeysFor(std::span<const std::uint8_t> header,
                                                      std::string_view superPassword);
// Reads the table from the file positioned after its header, with the keys
// of its header; entries 0 and 1 become the super password and displayPath.
// The table is left as it was unless the result is kDone.
PasswordFileResult ReadPasswordTableBody(PasswordTable& table, platform::CFile& file, const PasswordTableKeys& keys,
                                         std::string_view superPassword, std::string_view displayPath);
// Reads the table with the super password (already checked against the
// header); entries 0 and 1 become the super password and displayPath.
PasswordFileResult ReadPasswordTableFile(PasswordTable& table, const std::filesystem::path& path,
                                         std::string_view superPassword, std::string_view displayPath);

// The dialog's commands, without the window: the window shows Rows() and
// calls these; questions go through the prompter.
class PasswordTableSession {
 public:
  struct Row {
    std::string password;  // masked unless shown
    std::string purpose;
    std::string state;
  };
  // With a header and key the session unlocks that file: it closes as soon
  // as the table opens it, with the index found.
  PasswordTableSession(std::span<const std::uint8_t> header, int kind, std::array<std::uint8_t, 16>* key,
                       std::vector<std::string>* tried);
  ~PasswordTableSession();

  // The file dialogs (GBK paths): default name; none when cancelled.
  std::function<std::optional<std::string>(std::string_view)> chooseFileToOpen;
  std::function<std::optional<std::string>(std::string_view)> chooseFileToSave;

  // The load run by the window before it is shown, when the table holds no
  // password.
  void Start();
  void Load();
  void SetSuperPassword();
  void AddPassword();
  void ShowOrMask(int row);
  void MakeDefault(int row);
  void ToggleOpening(int row);
  void Save();
  void Unregister();
  void Ok(int row);
  void Cancel();

  std::vector<Row> Rows() const;
  bool UnlockMode() const { return key_ != nullptr; }
  bool closed = false;
  // Unlock mode: the index found (-1 none); otherwise the chosen index.
  int result = -1;
  bool changed = false;
  int shownRow = -1;

 private:
  bool ConfirmOwner();
  void OfferSave();
  void TryUnlock();
  int PasswordIndex(int row) const { return 2 + 2 * row; }
  bool ValidRow(int row) const;

  std::vector<std::uint8_t> header_;
  int kind_;
  std::array<std::uint8_t, 16>* key_;
  std::vector<std::string>* tried_;
  bool constructing_ = false;
};

// The window program installs the dialog: it runs the table dialog for
// encryption and returns the chosen index or -1.
void SetPasswordTableDialog(std::function<int(int kind)> run);
int RunPasswordTableDialog(int kind);

// The command the password-table command runs to save the document.
inline constexpr int kCommandFileSave = 57603;

}  // namespace document
