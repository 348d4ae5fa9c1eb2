#include "document/doc_framework.h"

#include <algorithm>
#include <exception>

#include "platform/cfile.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "textcore/archive.h"

namespace document {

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
  const std::string hostPath = platform::GbkToUtf8(path);
  if (!file.Open(platform::ResolvePathNoCase(hostPath), platform::CFile::modeRead | platform::CFile::shareDenyWrite)) {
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
