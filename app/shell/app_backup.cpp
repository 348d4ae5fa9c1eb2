// Idle auto-save into the system data backup file "EFAD20BK.TMP", recovery
// of the last editing state from it, and the command fallback.
#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "app/shell/zoom_bar.h"
#include "dialogs/program/restore_dialog.h"
#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/objects/editor_lines.h"
#include "document/files/binary_part.h"
#include "document/files/settings_blobs.h"
#include "pageobjects/text_box_lines.h"
#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/work_folder.h"
#include "platform/prompter.h"
#include "textcore/archive.h"

namespace app {

namespace {

constexpr std::uint32_t kBackupMagic = 0xEFADD0C4;
// A document saved with a password: its record holds the document file in
// its coded form, never its text.
constexpr std::uint32_t kCodedBackupMagic = 0xEFADD0C5;

bool IsEncrypted(const document::CEFADDoc& doc) {
  const std::string_view password(doc.m_password.data(), ::strnlen(doc.m_password.data(), doc.m_password.size()));
  return doc.m_fileCoding != 0 && !password.empty() && password != "@";
}

// Takes the document file the coded form writes, in memory. It is no memory
// file as far as the document can tell: a document writing into one of
// those writes itself plain, as an embedded item.
class CodedCopy : public platform::CFile {
 public:
  bool Open(const std::filesystem::path&, unsigned, platform::CFileException* = nullptr) override { return true; }
  void Close() override {}
  void Abort() override {}
  std::size_t Read(void* buffer, std::size_t size) override { return bytes_.Read(buffer, size); }
  void Write(const void* buffer, std::size_t size) override { bytes_.Write(buffer, size); }
  void Flush() override {}
  std::uint64_t Seek(std::int64_t offset, SeekPosition from) override { return bytes_.Seek(offset, from); }
  std::uint64_t GetPosition() const override { return bytes_.GetPosition(); }
  std::uint64_t GetLength() const override { return bytes_.GetLength(); }
  void SetLength(std::uint64_t length) override { bytes_.SetLength(length); }
  const std::vector<std::uint8_t>& Data() const { return bytes_.Data(); }

 private:
  platform::CMemFile bytes_;
};

// The document as its own file with its password: what a save of it as an
// EFAD2000 document would write. The document's save settings stay as
// they were.
std::vector<std::uint8_t> CodedFileOf(document::CEFADDoc& doc) {
  const std::uint32_t format = doc.m_saveFormat;
  const std::uint32_t coding = doc.m_fileCoding;
  const auto key = doc.m_fileKey;
  struct Restore {
    document::CEFADDoc& doc;
    std::uint32_t format, coding;
    decltype(doc.m_fileKey) key;
    ~Restore() {
      doc.m_saveFormat = format;
      doc.m_fileCoding = coding;
      doc.m_fileKey = key;
    }
  } restore{doc, format, coding, key};
  doc.m_saveFormat = 0;
  CodedCopy copy;
  textcore::Archive ar(copy, textcore::Archive::store);
  doc.Serialize(ar);
  ar.Close();
  return copy.Data();
}

// Shows the wait cursor for a scope.
class WaitCursor {
 public:
  WaitCursor() {
    if (QGuiApplication::instance()) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~WaitCursor() {
    if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// While the document is written into the backup, its text boxes whose open
// editors hold changed lines hold those lines: after a crash the editor's
// work comes back in its box (the editor itself is not written). A record
// of this form is what every reader of the backup reads.
void WriteRecord(textcore::Archive& ar, document::CEFADDoc& doc) {
  document::EditorLinesInBoxes editorLines(doc);
  std::string path = doc.GetPathName();
  if (IsEncrypted(doc)) {
    const std::vector<std::uint8_t> coded = CodedFileOf(doc);
    std::uint32_t magic = kCodedBackupMagic;
    ar << magic;
    textcore::SerializeString(path, ar);
    std::uint32_t length = static_cast<std::uint32_t>(coded.size());
    ar << length;
    ar.Write(coded.data(), coded.size());
    return;
  }
  std::uint32_t magic = kBackupMagic;
  ar << magic;
  textcore::SerializeString(path, ar);
  std::vector<std::string> lines(doc.m_lines.begin(), doc.m_lines.end());
  textcore::SerializeStringArray(lines, ar);
  // The body always, with its end tag, as a document's own file has it,
  // whatever form the document's file is saved in (plain text has none, a
  // template's ends in its trailer): the reader knows where the record
  // ends and the next begins.
  const std::uint32_t format = doc.m_saveFormat;
  doc.m_saveFormat = 0;
  try {
    doc.SerializeBody(ar);
  } catch (...) {
    doc.m_saveFormat = format;
    throw;
  }
  doc.m_saveFormat = format;
}

// Whether a body follows in the record: it starts with the binary part's
// mark. A backup of an older build may hold records without one; the next
// record (or the end) follows their lines at once.
bool BodyFollows(textcore::Archive& ar) {
  if (ar.BytesLeft() == 0) return false;
  const std::uint64_t at = ar.GetPosition();
  std::uint8_t first = 0;
  ar >> first;
  ar.Seek(at);
  return first == document::kBinaryPartMarker;
}

// Reads a record's lines and body into the document.
void ReadRecordBody(textcore::Archive& ar, document::CEFADDoc& doc) {
  doc.m_busy = 1;
  doc.m_lines.RemoveAll();
  doc.m_lines.ResetModifiedRange();
  doc.ResetLayout();
  std::vector<std::string> lines;
  textcore::SerializeStringArray(lines, ar);
  for (std::string& l : lines) doc.m_lines.Add(std::move(l));
  if (BodyFollows(ar)) doc.SerializeBody(ar);
  if (doc.m_lines.IsEmpty()) doc.m_lines.Add(std::string(1, textcore::LineStore::kHardReturn));
  doc.m_lines.ResetModifiedRange();
  doc.m_busy = 0;
}

}  // namespace

bool CEFADApp::OnIdle(int) {
  const std::uint32_t now = Now();
  const std::int32_t interval = document::theAppSettings.autoSaveIntervalMs;
  if (m_lastAutoSave != 0xFFFFFFFF && interval > 0 && OutputTarget == 0 &&
      now - m_lastAutoSave >= static_cast<std::uint32_t>(interval)) {
    if (mainFrame_) document::TheMainWindowQueue().PostCommand(kCommandAutoSaveBackup);
    m_lastAutoSave = now;
  }
  // The bars follow the active window.
  if (mainFrame_ && mainFrame_->GetZoomBar()) mainFrame_->GetZoomBar()->UpdateState();
  return false;
}

int CEFADApp::WriteBackup() {
  if (m_lastAutoSave == 0xFFFFFFFF) return 1;
  std::vector<document::CEFADDoc*> docs;
  bool changed = false;
  for (document::CDocumentBase* d : docs_.Documents()) {
    if (auto* doc = dynamic_cast<document::CEFADDoc*>(d)) {
      docs.push_back(doc);
      if (doc->m_autoSavePending) changed = true;
    }
  }
  if (!changed) return 1;

  const std::string failed = platform::G("^7系统数据后备文件保存失败!");
  // The new backup is written whole under a temporary name and then renamed
  // over the old one, so a failed write leaves the previous backup.
  platform::SafeFile out(BackupFilePath());
  platform::CFile file;
  try {
    if (!out.IsOpen() || !file.Open(out.TempPath(), platform::CFile::modeReadWrite)) {
      SetStatusText(failed);
      return 0;
    }
  } catch (const std::exception&) {
    SetStatusText(failed);
    return 0;
  }
  SetStatusText(platform::G("^5正在自动保存当前所有被编辑数据到系统数据后备文件,请稍候......"));
  try {
    WaitCursor wait;
    textcore::Archive ar(file, textcore::Archive::store, 4096);
    for (document::CEFADDoc* doc : docs)
      if (!document::EditsBoxOfOpenOwner(*doc)) WriteRecord(ar, *doc);
    ar.Close();
    file.Flush();  // on the disk before it takes the backup's name
    file.Close();
    if (out.Commit()) throw std::runtime_error("the backup could not take its name");
  } catch (const std::exception&) {
    file.Abort();
    out.Abandon();
    SetStatusText(failed);
    return 0;
  }
  // Only now is every document in the backup: their changes are safe.
  for (document::CEFADDoc* doc : docs) doc->m_autoSavePending = 0;
  SetStatusText(platform::G("^4系统数据后备文件保存完毕!"));
  return 1;
}

int CEFADApp::RecoverBackup() {
  m_deleteBackupAtExit = 1;
  int restored = 0;
  // This program's own backup: a crashed run's in this folder. Held while
  // it is offered, so that no other start offers it too (one that found
  // it before this program took the folder offers it instead).
  if (workFolder_) ownBackup_ = platform::HeldBackup::Hold(workFolder_->Path(), "EFAD20BK.TMP", false);
  if (ownBackup_ || !workFolder_) restored |= RecoverBackupFile(BackupFilePath());
  // The backups crashed runs left in the user's other work folders (the
  // work folder was another then, or a fresh one): each offered in turn,
  // and removed at exit unless it stays for another try. A start given its
  // one folder has no others.
  if (workFolder_ && options_.tempFolder.empty()) {
    for (auto& held : platform::FindLeftBackups(workFolder_->Path(), "EFAD20BK.TMP"))
      leftBackups_.push_back({std::move(held), true});
  }
  for (LeftBackup& left : leftBackups_) {
    const int ownDelete = m_deleteBackupAtExit;
    m_deleteBackupAtExit = 1;
    restored |= RecoverBackupFile(left.held->File());
    left.remove = m_deleteBackupAtExit != 0;
    m_deleteBackupAtExit = ownDelete;
  }
  return restored;
}

int CEFADApp::RecoverBackupFile(const std::filesystem::path& backup) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(backup, ec)) return 0;
  const auto backupTime = std::filesystem::last_write_time(backup, ec);
  if (ec) return 0;

  int choice;
  if (options_.restoreChoice) {
    choice = options_.restoreChoice();
  } else {
    dialogs::RestoreSessionDialog dialog(mainFrame_.get());
    choice = dialog.exec();
  }
  if (choice != kRestoreByFileTimes && choice != kRestoreFromBackup) return 0;

  const std::vector<document::CDocumentBase*> before = docs_.Documents();
  auto fail = [&] {
    m_restoringPath.clear();
    // The backup is all there is of the last run: it stays for another try.
    m_deleteBackupAtExit = 0;
    platform::AfxMessageBox(platform::G("系统数据后备文件读入失败."), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // The documents restored from this file close; those of another backup
    // offered before stay.
    std::vector<document::CDocumentBase*> restoredHere;
    for (document::CDocumentBase* d : docs_.Documents())
      if (std::find(before.begin(), before.end(), d) == before.end()) restoredHere.push_back(d);
    for (document::CDocumentBase* d : restoredHere) docs_.Close(d);
    return 0;
  };

  platform::CFile file;
  try {
    if (!file.Open(backup, platform::CFile::modeRead | platform::CFile::shareDenyWrite) || file.GetLength() == 0)
      return fail();
  } catch (const std::exception&) {
    return fail();
  }
  int restored = 0;
  try {
    WaitCursor wait;
    textcore::Archive ar(file, textcore::Archive::load, 4096);
    for (;;) {
      if (textcore::GetArchivePosition(ar) + 4 > file.GetLength()) break;
      std::uint32_t magic = 0;
      ar >> magic;
      if (magic != kBackupMagic && magic != kCodedBackupMagic) break;
      std::string path;
      textcore::SerializeString(path, ar);
      bool fromDisk = false;
      if (choice == kRestoreByFileTimes && !path.empty()) {
        const std::filesystem::path host = platform::ResolvePathNoCase(platform::GbkToUtf8(path));
        std::error_code fec;
        const auto t = std::filesystem::last_write_time(host, fec);
        fromDisk = !fec && t > backupTime;
      }
      if (magic == kCodedBackupMagic) {
        std::uint32_t length = 0;
        ar >> length;
        if (length > file.GetLength()) throw std::runtime_error("a coded record longer than the backup");
        std::vector<std::uint8_t> coded(length);
        ar.ReadExact(coded.data(), coded.size());
        if (fromDisk) {
          if (OpenDocumentFile(path)) ++restored;
        } else if (RestoreCodedDocument(path, coded)) {
          ++restored;
        }
        continue;
      }
      if (fromDisk) {
        document::CEFADDoc scratch;
        ReadRecordBody(ar, scratch);
        if (OpenDocumentFile(path)) ++restored;
        continue;
      }
      m_restoringPath = path;
      // The new document takes the restored text before its window is
      // made, so the window lays out and shows that text as it does for an
      // opened file.
      auto* doc = dynamic_cast<document::CEFADDoc*>(docs_.OpenNewDocument());
      if (!doc) break;
      SetDefaultTitle(*doc);
      ReadRecordBody(ar, *doc);
      // Not saved anywhere yet: closing asks, and the next backup keeps it.
      doc->SetModifiedFlag(true);
      ShowDocument(doc, true);
      ++restored;
    }
    m_restoringPath.clear();
    ar.Close();
    file.Close();
  } catch (const std::exception&) {
    file.Abort();
    return fail();
  }
  return restored > 0 ? 1 : 0;
}

bool CEFADApp::RestoreCodedDocument(const std::string& path, const std::vector<std::uint8_t>& coded) {
  // The coded copy is opened as any coded file is, with the question for
  // its password, from a folder of the user's alone; it goes once read.
  const std::string name = path.empty() ? std::string("EFAD20BK.vtd") : path.substr(path.find_last_of("/\\") + 1);
  const std::filesystem::path folder = TempFile("EFAD20BK.D");
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (platform::MakePrivateFolder(folder)) return false;
  const std::filesystem::path copy = folder / platform::GbkToUtf8(name);
  document::CEFADDoc* doc = nullptr;
  if (!platform::WriteFileSafely(copy, std::string_view(reinterpret_cast<const char*>(coded.data()), coded.size()))) {
    auto addToRecent = std::move(docs_.onAddToRecentList);
    docs_.onAddToRecentList = nullptr;
    // Its password is asked for the document it was, not for the copy.
    passwordQuestionName_ = path.empty() ? name : path;
    doc = OpenDocumentFile(platform::Utf8ToGbk(copy.string()));
    passwordQuestionName_.clear();
    docs_.onAddToRecentList = std::move(addToRecent);
  }
  std::filesystem::remove_all(folder, ec);
  if (!doc) {
    // The backup is all there is of its changes: it stays for another try.
    m_deleteBackupAtExit = 0;
    platform::AfxMessageBox(
        platform::G("加密文档\"") + (path.empty() ? name : path) + platform::G("\"没有输入正确的密码,未能恢复."),
        platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
  }
  // As a restored document: no file yet, named after the one it was.
  doc->ClearPathName();
  m_restoringPath = path;
  SetDefaultTitle(*doc);
  m_restoringPath.clear();
  if (CChildFrame* frame = mainFrame_ ? mainFrame_->WindowOf(doc) : nullptr) frame->OnUpdateFrameTitle(true);
  doc->SetModifiedFlag(true);
  return true;
}

int CEFADApp::ExecuteFrameCommand(std::uint32_t code) {
  struct Row {
    std::uint32_t code;
    int id;
  };
  auto cc = [](const char(&s)[3]) {
    return static_cast<std::uint32_t>((static_cast<unsigned char>(s[0]) << 8) | static_cast<unsigned char>(s[1]));
  };
  static const Row kFrameCommandTable[] = {
      {cc("E2"), 32825}, {cc("GA"), 32826}, {cc("F1"), 59393}, {cc("F0"), 59392}, {cc("F6"), 121},   {cc("II"), 160},
      {cc("JT"), 162},   {cc("G3"), 57650}, {cc("G5"), 57649}, {cc("G4"), 57651}, {cc("G9"), 57664}, {cc("DD"), 57600},
      {cc("30"), 57601}, {cc("G8"), 57668}, {cc("G7"), 57667}, {cc("GC"), 57670}, {cc("E5"), 57665}, {cc("54"), 190},
      {cc("52"), 191},   {cc("53"), 192},   {cc("E9"), 32830}, {cc("EB"), 32828}, {cc("EA"), 32829}, {cc("EC"), 32827},
      {cc("E0"), 32797}, {cc("E1"), 32798}, {cc("DB"), 57603}, {cc("DC"), 57604}, {cc("DE"), 32831}, {cc("E3"), 57612}};
  for (const Row& row : kFrameCommandTable) {
    if (row.code != code) continue;
    // A command the main window has no handler for is not reported as run.
    if (mainFrame_) return mainFrame_->OnCommand(row.id) ? 1 : 0;
    return 1;
  }
  return 0;
}

}  // namespace app
