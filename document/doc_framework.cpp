#include "document/doc_framework.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>

#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/save_file_chooser.h"
#include "textcore/archive.h"

namespace document {

namespace fs = std::filesystem;

namespace {

// The file's own name: what follows the last '\\' or '/'.
std::string_view FileNamePart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

void CDocumentBase::SetPathName(std::string_view path, bool addToRecentList) {
  pathName_ = path;
  title_ = FileNamePart(path);
  if (addToRecentList && list_ && list_->onAddToRecentList) list_->onAddToRecentList(pathName_);
}

void CDocumentBase::AddView(DocumentView* view) {
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CDocumentBase::RemoveView(DocumentView* view) { std::erase(views_, view); }

void CDocumentBase::UpdateAllViews() {
  for (DocumentView* v : std::vector<DocumentView*>(views_)) v->OnDocumentUpdated(*this);
}

bool CDocumentBase::OnNewDocument() {
  DeleteContents();
  pathName_.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocumentBase::OnOpenDocument(std::string_view path) {
  platform::CFile file;
  const fs::path hostPath = platform::ResolvePathNoCase(platform::GbkToUtf8(path));
  // What killed saves of this document left beside it goes.
  std::error_code linkError;
  platform::RemoveStaleSavingFiles(platform::SaveTargetOf(hostPath, linkError));
  // A save in place of the file (by another program, another user's) writes
  // it under a lock: the file is read before or after such a writing,
  // never in the middle of one.
  struct ReadLock {
    int fd;
    ~ReadLock() {
      if (fd >= 0) ::close(fd);
    }
  } readLock{::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (readLock.fd >= 0)
    while (::flock(readLock.fd, LOCK_SH) != 0 && errno == EINTR) {}
  if (!file.Open(hostPath, platform::CFile::modeRead | platform::CFile::shareDenyWrite)) {
    platform::AfxMessageBox(std::string(path) + platform::G(" 打开失败!"), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  DeleteContents();
  SetModifiedFlag(true);  // dirty while loading
  try {
    textcore::Archive ar(file, textcore::Archive::load);
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (const std::exception&) {
    file.Abort();
    DeleteContents();
    platform::AfxMessageBox(std::string(path) + platform::G(" 读取出错,文件不能打开!"),
                            platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

namespace {

// The file a save writes. A writer may swallow a failed write (the coded
// stream does); the file remembers it, so that a full disk never passes for
// a saved file, and why the system refused it.
//
// What is written goes to the system at once, so a flush (the archive
// flushes at its start, between the parts and at its close) has nothing to
// hand on; the whole file is synced to the disk once, when the save commits
// it under its name (SafeFile::Commit), and a sync that fails fails the
// save there.
class SavingFile : public platform::CFile {
 public:
  void Write(const void* buffer, std::size_t size) override {
    try {
      CFile::Write(buffer, size);
    } catch (const platform::CFileException& e) {
      failed_ = true;
      if (e.m_lOsError != 0) error_ = std::error_code(e.m_lOsError, std::generic_category());
      throw;
    }
  }
  void Flush() override {}
  bool Failed() const { return failed_; }
  std::error_code Error() const { return error_; }

 private:
  bool failed_ = false;
  std::error_code error_;
};

// The save's message, with what the system said went wrong and, when a
// file written in place was left as far as the writing got, where the
// whole new contents are (whoever opens the file is told of them).
void ReportSaveFailure(std::string_view path, const std::error_code& error,
                       const std::filesystem::path& keptCopy = {}) {
  std::string text = std::string(path) + platform::G(" 存盘出错,文件没有保存!");
  if (error) text += platform::G("\r\r原因: ") + platform::FileErrorCause(error);
  if (!keptCopy.empty())
    text += platform::G("\r\r文件没有写完整; 这次存盘的完整内容保存在 ") + platform::Utf8ToGbk(keptCopy.string()) +
            platform::G(" 中, 打开这个文件时会提示用它恢复.");
  platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONSTOP);
}

}  // namespace

bool CDocumentBase::WriteDocumentFile(std::string_view path, const std::function<void()>& beforeReplace) {
  // A save through a link replaces the file the link names, in that file's
  // folder; the link stays a link.
  const fs::path host = platform::ResolvePathNoCase(platform::GbkToUtf8(path));
  std::error_code linkError;
  if (const fs::path target = platform::SaveTargetOf(host, linkError); !linkError)
    platform::RemoveStaleSavingFiles(target);
  // The temporary is held locked until the new file has its name, so that
  // no other start takes it for one a killed save left.
  platform::SafeFile out(host);
  if (!out.IsOpen()) {
    if (platform::IsForeignLinkRefusal(out.Error())) {
      platform::AfxMessageBox(
          std::string(path) + platform::G(" 是其他用户在公用文件夹中建立的链接,为安全起见,文件没有保存!"),
          platform::MB_OK | platform::MB_ICONSTOP);
      return false;
    }
    ReportSaveFailure(path, out.Error());
    return false;
  }
  SavingFile file;
  auto abandon = [&](std::error_code error) {
    if (!error) error = file.Error();
    ReportSaveFailure(path, error, out.KeptCopy());
    return false;
  };
  platform::CFileException openError(platform::CFileException::none, {});
  if (!file.Open(out.TempPath(), platform::CFile::modeReadWrite, &openError))
    return abandon(std::error_code(openError.m_lOsError, std::generic_category()));
  try {
    textcore::Archive ar(file, textcore::Archive::store);
    Serialize(ar);
    ar.Close();
    file.Close();
  } catch (const std::exception&) {
    file.Abort();
    return abandon({});
  }
  if (file.Failed()) return abandon({});
  // The new file keeps the permissions of the one it replaces; a new one
  // gets what the file-creation mask allows.
  if (const std::error_code error = out.Commit(beforeReplace)) return abandon(error);
  if (list_ && list_->onFileWritten) list_->onFileWritten(*this, path);
  return true;
}

bool CDocumentBase::OnSaveDocument(std::string_view path) {
  if (!WriteDocumentFile(path, {})) return false;
  SetModifiedFlag(false);
  return true;
}

bool CDocumentBase::DoSave(std::string_view path, bool replace) {
  std::string name(path);
  if (name.empty()) {
    platform::SaveFileRequest request;
    request.title = platform::G(replace ? "保存为:" : "保存复本为:");
    request.initialPath = pathName_.empty() ? title_ : pathName_;
    std::optional<platform::SaveFileAnswer> answer = platform::CurrentSaveFileChooser().ChooseSaveFile(request);
    if (!answer || answer->path.empty()) return false;
    name = answer->path;
  }
  if (!OnSaveDocument(name)) return false;
  if (replace) SetPathName(name);
  return true;
}

bool CDocumentBase::DoFileSave() {
  if (pathName_.empty()) return DoSave({}, true);
  std::error_code ec;
  const fs::path host = platform::ResolvePathNoCase(platform::GbkToUtf8(pathName_));
  const fs::file_status status = fs::status(host, ec);
  const bool readOnly = !ec && fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
  return readOnly ? DoSave({}, true) : DoSave(pathName_, true);
}

bool CDocumentBase::SaveModified() {
  if (!IsModified()) return true;
  const std::string name = title_.empty() ? platform::G("一未命名文件") : title_;
  switch (platform::AfxMessageBox(platform::G("是否保存对 ") + name + platform::G(" 的修改?"),
                                  platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION)) {
    case platform::IDYES: return DoFileSave();
    case platform::IDNO: return true;
    default: return false;
  }
}

void CDocumentBase::OnCloseDocument() {
  for (DocumentView* v : std::vector<DocumentView*>(views_)) v->OnDocumentClosing(*this);
  views_.clear();
  DeleteContents();
}

// ---------------------------------------------------------------------------

DocumentList::~DocumentList() { CloseAll(); }

std::vector<CDocumentBase*> DocumentList::Documents() const {
  std::vector<CDocumentBase*> out;
  out.reserve(docs_.size());
  for (const auto& d : docs_) out.push_back(d.get());
  return out;
}

bool DocumentList::Contains(const CDocumentBase* doc) const {
  return std::any_of(docs_.begin(), docs_.end(), [doc](const auto& d) { return d.get() == doc; });
}

CDocumentBase* DocumentList::Adopt(std::unique_ptr<CDocumentBase> doc) {
  if (!doc) return nullptr;
  doc->list_ = this;
  docs_.push_back(std::move(doc));
  return docs_.back().get();
}

CDocumentBase* DocumentList::OpenNewDocument() {
  CDocumentBase* doc = Adopt(factory_());
  if (!doc) return nullptr;
  if (!doc->OnNewDocument()) {
    Forget(doc);
    return nullptr;
  }
  return Contains(doc) ? doc : nullptr;
}

CDocumentBase* DocumentList::OpenDocumentFile(std::string_view path, bool addToRecentList) {
  if (CDocumentBase* open = FindDocument(path)) return open;
  CDocumentBase* doc = Adopt(factory_());
  if (!doc) return nullptr;
  if (!doc->OnOpenDocument(path)) {
    Forget(doc);
    return nullptr;
  }
  if (!Contains(doc)) return nullptr;
  doc->SetPathName(path, addToRecentList);
  return doc;
}

CDocumentBase* DocumentList::FindDocument(std::string_view path) const {
  if (path.empty()) return nullptr;
  for (const auto& d : docs_)
    if (platform::EqualsNoCase(d->GetPathName(), path)) return d.get();
  return nullptr;
}

void DocumentList::Close(CDocumentBase* doc) {
  auto it = std::find_if(docs_.begin(), docs_.end(), [doc](const auto& d) { return d.get() == doc; });
  if (it == docs_.end()) return;
  // Kept alive while its OnCloseDocument runs (it may close others).
  closing_.push_back(std::move(*it));
  docs_.erase(it);
  doc->OnCloseDocument();
  doc->list_ = nullptr;
  std::erase_if(closing_, [doc](const auto& d) { return d.get() == doc; });
}

void DocumentList::CloseAll() {
  while (!docs_.empty()) Close(docs_.back().get());
}

void DocumentList::Forget(CDocumentBase* doc) {
  std::erase_if(docs_, [doc](const auto& d) { return d.get() == doc; });
}

// ---------------------------------------------------------------------------

void MainWindowQueue::Post(MainWindowMessage message) {
  pending_.push_back(message);
  if (onPosted) onPosted();
}

std::vector<MainWindowMessage> MainWindowQueue::TakeAll() {
  std::vector<MainWindowMessage> out(pending_.begin(), pending_.end());
  pending_.clear();
  return out;
}

MainWindowQueue& TheMainWindowQueue() {
  static MainWindowQueue queue;
  return queue;
}

}  // namespace document
