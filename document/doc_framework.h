// The document/view framework the word processor's document stands on: a
// document with its path, title, modified flag and views; the list of open
// documents of the one document template (enumerate, open, close, find the
// document of a path); and the commands queued to the main window. Plain
// model code: the window program puts frames and views on top of it and
// pumps the queue from its event loop.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace textcore {
class Archive;
}

namespace document {

class CDocumentBase;
class DocumentList;
struct ViewState;

// A window that shows a document. It registers with its document and hears
// when the document changes or closes.
class DocumentView {
 public:
  virtual ~DocumentView() = default;
  virtual void OnDocumentUpdated(CDocumentBase& /*doc*/) {}
  // The document is closing; the view must let go of it.
  virtual void OnDocumentClosing(CDocumentBase& /*doc*/) {}

  // The kind of window, for the view state a document file keeps of its
  // first page window and first text window.
  enum Kind { kOtherWindow, kTextWindow, kPageWindow };
  virtual Kind ViewKind() const { return kOtherWindow; }
  // Stores the window's own fields of the view state (fit mode, caret and
  // scroll positions).
  virtual void StoreViewState(ViewState& /*record*/) const {}
};

class CDocumentBase {
 public:
  CDocumentBase() = default;
  virtual ~CDocumentBase() = default;
  CDocumentBase(const CDocumentBase&) = delete;
  CDocumentBase& operator=(const CDocumentBase&) = delete;

  // The path of the file the document belongs to (GBK), empty when unnamed.
  const std::string& GetPathName() const { return pathName_; }
  // Takes the path and makes the file's name the title; adds the path to the
  // recent-file list of the document's list when asked and one is set.
  virtual void SetPathName(std::string_view path, bool addToRecentList = true);
  // The document counts as unnamed afterwards.
  void ClearPathName() { pathName_.clear(); }
  const std::string& GetTitle() const { return title_; }
  virtual void SetTitle(std::string_view title) { title_ = title; }

  bool IsModified() const { return modified_; }
  virtual void SetModifiedFlag(bool modified = true) { modified_ = modified; }

  void AddView(DocumentView* view);
  void RemoveView(DocumentView* view);
  const std::vector<DocumentView*>& Views() const { return views_; }
  void UpdateAllViews();

  // The framework's part of making a new empty document: empties it, marks
  // it unmodified and unnamed.
  virtual bool OnNewDocument();
  // Opens the file for reading and loads it through Serialize; false (with
  // the reason reported through the prompter) when it cannot be opened or
  // read.
  virtual bool OnOpenDocument(std::string_view path);
  // Tells the views, empties the document; the list then forgets it.
  virtual void OnCloseDocument();
  // Whether the document may be closed: an unmodified document may; else the
  // user is asked whether to save it (Yes saves, No closes unsaved, Cancel
  // keeps it open).
  virtual bool SaveModified();

  // Saving. OnSaveDocument writes the document to the path through
  // Serialize: into a temporary file beside it, flushed to the disk, then
  // renamed over the old file, so that a failed save (a full disk, a folder
  // that went away) leaves the old file as it was; the failure is reported
  // and the document stays modified.
  virtual bool OnSaveDocument(std::string_view path);
  // Saves to the path, asking for a name when none is given; with replace
  // the document takes the new name.
  virtual bool DoSave(std::string_view path, bool replace = true);
  // The save command: to the document's own file, or through the save
  // dialog when it has none or its file is read-only.
  bool DoFileSave();
  virtual void DeleteContents() {}
  virtual void Serialize(textcore::Archive& ar) = 0;

  // The list that holds the document, or none.
  DocumentList* GetDocList() const { return list_; }

 protected:
  // Writes the document as OnSaveDocument does; `beforeReplace` runs once
  // the new file is whole, just before it takes the old file's place.
  bool WriteDocumentFile(std::string_view path, const std::function<void()>& beforeReplace);

 private:
  friend class DocumentList;
  std::string pathName_;
  std::string title_;
  bool modified_ = false;
  std::vector<DocumentView*> views_;
  DocumentList* list_ = nullptr;
};

// The open documents of the document template, in the order they were made.
class DocumentList {
 public:
  using Factory = std::function<std::unique_ptr<CDocumentBase>()>;

  explicit DocumentList(Factory factory) : factory_(std::move(factory)) {}
  ~DocumentList();
  DocumentList(const DocumentList&) = delete;
  DocumentList& operator=(const DocumentList&) = delete;

  int GetCount() const { return static_cast<int>(docs_.size()); }
  CDocumentBase* GetDoc(int index) const { return docs_[static_cast<std::size_t>(index)].get(); }
  // A snapshot of the open documents (safe to walk while closing some).
  std::vector<CDocumentBase*> Documents() const;
  bool Contains(const CDocumentBase* doc) const;

  // A new empty document, or none when it refused to be made.
  CDocumentBase* OpenNewDocument();
  // The document of the path when it is open already; else a new document
  // loaded from the file, named after it; none when loading failed.
  CDocumentBase* OpenDocumentFile(std::string_view path, bool addToRecentList = true);
  // The open document of the path (letter case ignored), or none.
  CDocumentBase* FindDocument(std::string_view path) const;
  // Takes a document made elsewhere (an internal or converted document).
  CDocumentBase* Adopt(std::unique_ptr<CDocumentBase> doc);
  // Runs the document's OnCloseDocument and destroys it.
  void Close(CDocumentBase* doc);
  void CloseAll();

  // Called with every path that goes to the recent-file list.
  std::function<void(const std::string&)> onAddToRecentList;
  // Called after a document of the list wrote a file whole (its own save or
  // a copy saved under another name), with the path the save was given.
  std::function<void(CDocumentBase&, std::string_view)> onFileWritten;

 private:
  friend class CDocumentBase;
  void Forget(CDocumentBase* doc);

  Factory factory_;
  std::vector<std::unique_ptr<CDocumentBase>> docs_;
  std::vector<std::unique_ptr<CDocumentBase>> closing_;  // kept alive until Close returns
};

// What the model posts to the main window: a command (WM_COMMAND id) or a
// timer tick (WM_TIMER id). The window program takes them from its event
// loop; the model never waits for them.
struct MainWindowMessage {
  enum Kind { kCommand, kTimer };
  Kind kind = kCommand;
  int id = 0;
  friend bool operator==(const MainWindowMessage&, const MainWindowMessage&) = default;
};

// Main-frame messages the document posts.
inline constexpr int kTimerCloseFlaggedDocuments = -2;  // WM_TIMER: close the documents flagged for closing
inline constexpr int kCommandReflowAfterLoad = 183;     // re-flow a converted document once
inline constexpr int kCommandReportLoadProblem = 185;
inline constexpr int kCommandReportNewerVersion = 186;

class MainWindowQueue {
 public:
  void PostCommand(int id) { Post({MainWindowMessage::kCommand, id}); }
  void PostTimer(int id) { Post({MainWindowMessage::kTimer, id}); }
  void Post(MainWindowMessage message);
  // Takes every pending message, oldest first.
  std::vector<MainWindowMessage> TakeAll();
  const std::deque<MainWindowMessage>& Pending() const { return pending_; }
  void Clear() { pending_.clear(); }
  // Called after every post (the window program wakes its event loop).
  std::function<void()> onPosted;

 private:
  std::deque<MainWindowMessage> pending_;
};

// The program's one queue to the main window.
MainWindowQueue& TheMainWindowQueue();

}  // namespace document
