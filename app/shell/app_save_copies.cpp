// The copies that saves written in place keep of a file's whole new
// contents (platform/save_copies.h), as the program's opens and starts
// meet them: a save that did not end is told to the user, who is given the
// whole contents back; copies that tell nothing any more go.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/shell/child_frame.h"
#include "app/shell/efad_app.h"
#include "app/shell/main_frame.h"
#include "document/efad_doc.h"
#include "document/files/unfinished_saves.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/save_copies.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// The folder, in the work folder, a copy's contents are read from under
// the file's own name.
constexpr std::string_view kKeptContentsPrefix = "recover-";

std::string LeafOfPath(std::string_view gbkPath) {
  const std::size_t cut = gbkPath.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? gbkPath : gbkPath.substr(cut + 1));
}

}  // namespace

document::CEFADDoc* CEFADApp::OpenKeptContents(const fs::path& contents, std::string_view shownPath, bool makeVisible,
                                               bool* readAsFile) {
  // Read under the file's own name, so that it goes the file's way (its
  // kind, its password question), from a folder of the user's alone that
  // goes once it is read.
  platform::RunFolder folder(platform::TempFolder(), kKeptContentsPrefix);
  if (!folder.IsMade()) return nullptr;
  const fs::path file = folder.Path() / platform::GbkToUtf8(LeafOfPath(shownPath));
  std::error_code ec;
  if (!fs::copy_file(contents, file, ec) || ec) return nullptr;
  auto addToRecent = std::move(docs_.onAddToRecentList);
  docs_.onAddToRecentList = nullptr;
  const bool wasOpening = openingSaveCopy_;
  openingSaveCopy_ = true;
  passwordQuestionName_ = shownPath;
  const std::string privatePath = platform::Utf8ToGbk(file.string());
  document::CEFADDoc* doc = OpenRoutedFile(privatePath, makeVisible);
  passwordQuestionName_.clear();
  openingSaveCopy_ = wasOpening;
  docs_.onAddToRecentList = std::move(addToRecent);
  // A document that took the private file's name is the file's own form
  // (converted ones have none).
  const bool asFile = doc && doc->GetPathName() == privatePath;
  if (asFile) doc->ClearPathName();
  if (readAsFile) *readAsFile = asFile;
  return doc;
}

document::CEFADDoc* CEFADApp::OpenSaveCopy(std::string_view path, const platform::SaveCopy& copy, bool makeVisible) {
  platform::RunFolder folder(platform::TempFolder(), kKeptContentsPrefix);
  const fs::path contents = folder.Path() / "contents";
  if (!folder.IsMade() || platform::ExtractSaveCopy(copy, contents)) {
    platform::AfxMessageBox(std::string(path) + platform::G(" 打开失败!"), platform::MB_OK | platform::MB_ICONSTOP);
    return nullptr;
  }
  bool asFile = false;
  document::CEFADDoc* doc = OpenKeptContents(contents, path, makeVisible, &asFile);
  if (!doc) return nullptr;
  // The document is the file's (a converted one has no file, as always).
  if (asFile) doc->SetPathName(path, m_addToRecentFiles != 0);
  else doc->SetTitle(LeafOfPath(path));
  if (CChildFrame* frame = mainFrame_ ? mainFrame_->WindowOf(doc) : nullptr) frame->OnUpdateFrameTitle(true);
  return doc;
}

void CEFADApp::OfferLeftSaveCopies() {
  // Copies read by a start that was killed meanwhile.
  platform::RemoveStaleWorkFolders(platform::TempFolder(), kKeptContentsPrefix);
  // Saves of the user's own that did not end, of files in folders where
  // the copy could not be kept beside the file: asked as an open of the
  // file asks.
  std::set<fs::path> files;
  for (const platform::SaveCopy& copy : platform::FindUnfinishedSavesInWorkFolder()) files.insert(copy.target);
  for (const fs::path& file : files) {
    const std::string path = platform::Utf8ToGbk(file.string());
    const document::UnfinishedSaveChoice choice = document::SettleUnfinishedSaves(path, true);
    if (choice.kind == document::UnfinishedSaveChoice::kOpenCopy) OpenSaveCopy(path, choice.copy, true);
  }

  // What saves of older versions left: the old or new contents of files
  // they wrote in place, of names but no folders.
  const fs::path work = platform::TempFolder();
  const std::vector<fs::path> left = platform::FindLeftSavingCopies(work);
  if (left.empty()) return;
  std::string list;
  for (const fs::path& copy : left) {
    struct stat st {};
    if (::stat(copy.c_str(), &st) != 0) continue;
    char when[32] = "";
    std::tm local{};
    if (::localtime_r(&st.st_mtime, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    const std::string leaf = copy.filename().string();
    const std::string name = leaf.substr(1, leaf.size() - 1 - std::string(".saving-XXXXXX").size());
    list += "\r" + platform::Utf8ToGbk(name) + " (" + std::to_string(st.st_size) + platform::G(" 字节, ") + when + ")";
  }
  const bool open = platform::AfxMessageBox(platform::G("工作目录\"") + platform::Utf8ToGbk(work.string()) +
                                                platform::G("\"中有存盘被中断时留下的文件内容副本:\r") + list +
                                                platform::G("\r\r是否打开它们? 无论是否打开, 这些副本都将被删除."),
                                            platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
  for (const fs::path& copy : left) {
    if (open) {
      const std::string leaf = copy.filename().string();
      const std::string name = leaf.substr(1, leaf.size() - 1 - std::string(".saving-XXXXXX").size());
      if (document::CEFADDoc* doc = OpenKeptContents(copy, platform::Utf8ToGbk(name), true, nullptr)) {
        // No file of its own: the user saves it where it belongs.
        doc->SetTitle(platform::Utf8ToGbk(name));
        doc->SetModifiedFlag(true);
        if (CChildFrame* frame = mainFrame_ ? mainFrame_->WindowOf(doc) : nullptr) frame->OnUpdateFrameTitle(true);
      }
    }
    std::error_code ec;
    fs::remove(copy, ec);
  }
}

}  // namespace app
