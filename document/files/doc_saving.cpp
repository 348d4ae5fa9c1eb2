// Saving a document: the save dialog with its file types, storage modes and
// password, the questions before a save, the backups beside the saved file
// and the save commands.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "document/app_services.h"
#include "document/efad_doc.h"
#include "document/files/coded_file_stream.h"
#include "document/files/doc_text_part.h"
#include "document/files/passwords.h"
#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/prompter.h"
#include "platform/save_file_chooser.h"
#include "textcore/codes.h"
#include "textcore/gbk_units.h"

namespace document {

namespace {

namespace fs = std::filesystem;
using platform::G;

constexpr int kMaxBackups = 10;
constexpr std::size_t kDosPasswordLimit = 11;

fs::path HostPath(std::string_view gbk) { return platform::ResolvePathNoCase(platform::GbkToUtf8(gbk)); }

bool FileExists(std::string_view gbk) {
  std::error_code ec;
  return fs::is_regular_file(HostPath(gbk), ec);
}

// Where the file name starts in a path.
std::size_t FileNameStart(std::string_view path) {
  const std::size_t cut = path.find_last_of("\\/");
  return cut == std::string_view::npos ? 0 : cut + 1;
}

std::string_view PasswordOf(const CEFADDoc& doc) {
  return std::string_view(doc.m_password.data(), ::strnlen(doc.m_password.data(), doc.m_password.size()));
}

void SetPassword(CEFADDoc& doc, std::string_view password) {
  doc.m_password.fill(0);
  std::copy_n(password.begin(), std::min(password.size(), doc.m_password.size() - 1), doc.m_password.begin());
}

bool IsRealPassword(std::string_view password) { return !password.empty() && password != "@"; }

// Moves the backups one step down (BK8 to BK9, ..., BAK to BK1) and makes
// the BAK file a copy of the file itself, which the new file is about to
// replace. A rename that fails ends the rotation with a message.
void RotateBackups(std::string_view path, int count) {
  count = std::min(count, kMaxBackups);
  for (int i = count - 1; i >= 0; --i) {
    const std::string target = CEFADDoc::BackupPath(path, i);
    const std::string source = i == 0 ? std::string(path) : CEFADDoc::BackupPath(path, i - 1);
    if (!FileExists(source)) continue;
    const fs::path from = HostPath(source);
    const fs::path to = HostPath(target);
    std::error_code ec;
    if (i > 0) {
      fs::remove(to, ec);
      fs::rename(from, to, ec);
    } else {
      // The file itself stays in place until the new one is renamed over
      // it: the backup is a second name of it, made under a private name.
      ec = platform::ReplaceWithSecondName(from, to);
    }
    if (ec) {
      // With what the system said went wrong.
      platform::AfxMessageBox(G("保存备份文件出错.") + G("\r\r原因: ") + platform::FileErrorCause(ec),
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
      return;
    }
  }
}

// The file types of the save dialog, by 1-based index, and the save format
// each chooses.
struct SaveType {
  const char* text;
  const char* pattern;
  std::uint32_t format;
};
const SaveType kSaveTypes[] = {
    {" EFAD2000文档 (*.vtd)", "*.vtd", 0},  {" EFAD2000模板 (*.vtp)", "*.vtp", 2},
    {" Windows纯文本 (*.txt)", "*.txt", 1}, {" 带分行符的纯文本 (*.txt)", "*.txt", 3},
    {" Unicode纯文本 (*.txt)", "*.txt", 4},
};

int TypeIndexOfFormat(std::uint32_t format) {
  for (int i = 0; i < 5; ++i)
    if (kSaveTypes[i].format == format) return i + 1;
  return 1;
}

// The name the dialog returned with a doubled extension dropped: the file
// name is searched for its first '.'; a dot at the end or before another dot
// cuts the name there, otherwise it is cut at the next dot after it, when
// there is one ("a.txt.vtd" becomes "a.txt"). Only the file name is
// searched, so that a dot in a folder name leaves the name alone.
std::string CutDoubledExtension(std::string path) {
  const std::size_t start = FileNameStart(path);
  std::size_t dot = std::string::npos;
  for (std::size_t at = start; at < path.size(); at += textcore::IsTextLeadByte(path[at]) ? 2 : 1) {
    if (path[at] == '.') {
      dot = at;
      break;
    }
  }
  if (dot == std::string::npos) return path;
  if (dot + 1 >= path.size() || path[dot + 1] == '.') {
    path.resize(dot);
    return path;
  }
  const std::size_t next = path.find('.', dot + 1);
  if (next != std::string::npos) path.resize(next);
  return path;
}

}  // namespace

std::string CEFADDoc::BackupPath(std::string_view path, int index) {
  // The extension is taken from the file name only.
  const std::size_t nameStart = FileNameStart(path);
  const std::size_t dot = path.rfind('.');
  std::string base(dot == std::string_view::npos || dot < nameStart ? path : path.substr(0, dot));
  base += '.';
  if (index == 0) return base + "BAK";
  return base + "BK" + std::to_string(index);
}

bool CEFADDoc::OnSaveDocument(std::string_view path) {
  ViewState remembered = m_viewState;
  CaptureViewState(remembered);
  TheAppState().rememberedViewState = remembered;

  // Saved through a link, the file the link names is the one saved: its
  // backups are made beside it, and the link is never renamed.
  std::error_code linkError;
  const fs::path target = platform::SaveTargetOf(HostPath(path), linkError);
  const std::string savedFile = linkError ? std::string(path) : platform::Utf8ToGbk(target.string());
  const int count = theAppSettings.backupCount;
  const bool backups = count > 0 && (m_backupPending || theAppSettings.backupEverySave) && FileExists(savedFile);
  savingPath_ = path;
  const bool saved = WriteDocumentFile(path, [&] {
    if (backups) RotateBackups(savedFile, count);
    m_backupPending = 0;
  });
  savingPath_.clear();

  if (saved && m_passwordJustSet) WarnUnencryptedBackups(savedFile);
  m_passwordJustSet = 0;
  if (saved) OnDocumentSaved();
  return saved;
}

bool CEFADDoc::DoSave(std::string_view path, bool replace) {
  if (!m_editedTextBox && m_readOnly) {
    platform::AfxMessageBox(G("本文档为只读文档,不能存盘."), platform::MB_OK | platform::MB_ICONSTOP);
    return false;
  }
  // A save to a known path needs no dialog, unless the file there is in
  // another program's form: that file is not rewritten without asking, and
  // the dialog proposes the name with the document's own extension.
  if (!path.empty() && !m_foreignForm) return CDocumentBase::DoSave(path, replace);
  std::string name = GetPathName();
  if (m_foreignForm && !name.empty()) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t slash = name.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    name += ".vtd";
  }
  // A restored document is proposed the file it was, in its own folder; a
  // file of another program's form (by its extension) gets the document's
  // own extension, as above.
  if (replace && name.empty() && !restoredFrom_.empty()) {
    name = restoredFrom_;
    if (ExtensionClassOf(name) != kExtensionOther) {
      const std::size_t dot = name.find_last_of('.');
      name.resize(dot);
      name += ".vtd";
    }
  }
  if (replace && name.empty()) {
    if (!SuggestFileName(name)) {
      name = GetTitle();
      const std::size_t cut = name.find_first_of(" #%;/\\");
      if (cut != std::string::npos) name.resize(cut);
      name += ".vtd";
    }
  }

  // The save dialog.
  const std::uint32_t oldCoding = m_fileCoding;
  const std::string oldPassword(PasswordOf(*this));
  platform::SaveFileRequest request;
  request.title = G(replace ? "保存为:" : "保存复本为:");
  request.defaultExtension = "vtd";
  request.initialPath = name;
  for (const SaveType& t : kSaveTypes) request.types.push_back({G(t.text), t.pattern});
  request.typeIndex = TypeIndexOfFormat(m_saveFormat);
  const int settingMode = theAppSettings.storageMode;
  request.storageMode = settingMode;
  if (m_fileCoding == 3 || m_fileCoding == 5 || m_fileCoding == 6) request.storageMode = 2;
  if (m_fileCoding == 8) request.storageMode = 3;
  request.password = oldPassword == "@" ? std::string() : oldPassword;

  ApplicationState& app = TheAppState();
  const int lastKind = app.lastSaveKind;
  app.lastSaveKind = m_saveFormat == 0 ? 1 : m_saveFormat == 2 ? 2 : 3;
  std::optional<platform::SaveFileAnswer> answer = platform::CurrentSaveFileChooser().ChooseSaveFile(request);
  app.lastSaveKind = lastKind;
  if (answer && (answer->storageMode == 0 || answer->storageMode == 1))
    theAppSettings.storageMode = answer->storageMode;
  else theAppSettings.storageMode = settingMode;
  if (!answer || answer->path.empty()) return false;

  const int mode = answer->storageMode;
  std::uint32_t coding = m_fileCoding;
  std::string password = oldPassword;
  if (mode == 2 || mode == 3) {
    password = answer->password.empty() ? std::string("@") : answer->password;
    if (mode == 2) {
      coding = kCodingDos;
      if (password.size() > kDosPasswordLimit) {
        platform::AfxMessageBox(G("使用此种加密方法,其密码不能超过11字节\r\r超出部分将被截掉了!"), platform::MB_OK);
        password.resize(kDosPasswordLimit);
      }
    } else {
      coding = kCodingLzhuf;
      const std::string& purpose = answer->passwordPurpose;
      ConfirmPasswordUse(password, purpose.empty() ? std::nullopt : std::optional<std::string_view>(purpose),
                         platform::MB_OK);
    }
  }
  const std::string chosen = CutDoubledExtension(answer->path);
  // The dialog asked about the name as typed; a file that the shortened name
  // would replace (the original of "a.html" saved as "a.html.vtd") is not
  // replaced without asking.
  if (chosen != answer->path && FileExists(chosen) &&
      platform::AfxMessageBox(chosen + G(" 已经存在.\r\r要替换它吗?"),
                              platform::MB_YESNO | platform::MB_ICONEXCLAMATION) != platform::IDYES)
    return false;
  const int index = std::clamp(answer->typeIndex, 1, 5);
  const std::uint32_t format = kSaveTypes[index - 1].format;
  const bool ownForm = format == 0 || format == 2;
  const bool encrypts = ownForm && (mode == 2 || mode == 3) && IsRealPassword(password);
  if (oldCoding != 0 && IsRealPassword(oldPassword)) {
    if (!encrypts && platform::AfxMessageBox(G("本文件原来是加密的,您确定不再加密了吗?"),
                                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
      return false;
  } else if (encrypts) {
    m_passwordJustSet = 1;
  }
  if (!ownForm || mode == 0 || mode == 1) {
    coding = kCodingPlain;
    password.clear();
  }
  constexpr std::uint32_t kCodesOrSoftReturns = 0x1 | 0x400;
  if (!ownForm && ((SurveyDocumentText(kCodesOrSoftReturns) & kCodesOrSoftReturns) || HasLayoutData())) {
    if (platform::AfxMessageBox(G("存为纯文本格式将丢失打印控制等信息，您想继续保存吗?"),
                                platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES) {
      m_passwordJustSet = 0;
      return false;
    }
  }
  m_saveFormat = format;
  m_fileCoding = coding;
  SetPassword(*this, password);
  if (!CDocumentBase::DoSave(chosen, replace)) return false;
  if (replace) {
    m_foreignForm = 0;
    restoredFrom_.clear();
  }
  return true;
}

bool CEFADDoc::SaveModified() {
  // What the open editors of this document's text boxes hold is part of
  // what the question is about: closing takes them with the document.
  TakeTextBoxEditorLines();
  if (m_editedTextBox) {
    m_modifiedAtClose = IsModified() ? 1 : 0;
    SetModifiedFlag(false);
  } else if (m_readOnly) {
    SetModifiedFlag(false);
  }
  const std::string title = GetTitle();
  if (GetPathName().empty()) SetTitle({});
  const bool result = CDocumentBase::SaveModified();
  SetTitle(title);
  return result;
}

void CEFADDoc::OnFileSave() {
  // A text box is saved with the document that holds it.
  if (CEFADDoc* owner = OpenTextBoxOwner()) {
    HandBackTextBoxLines();
    owner->OnFileSave();
    return;
  }
  const std::string path = GetPathName();
  std::error_code ec;
  const fs::path host = HostPath(path);
  std::optional<fs::perms> previous;
  if (!path.empty()) {
    const fs::file_status status = fs::status(host, ec);
    if (!ec && fs::is_regular_file(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none) {
      previous = status.permissions();
      fs::permissions(host, fs::perms::owner_write, fs::perm_options::add, ec);
    }
  }
  DoFileSave();
  if (previous) fs::permissions(host, *previous, ec);
}

void CEFADDoc::OnFileSaveAs() {
  if (CEFADDoc* owner = OpenTextBoxOwner()) {
    HandBackTextBoxLines();
    owner->OnFileSaveAs();
    return;
  }
  DoSave({}, true);
}

int CEFADDoc::SuggestFileName(std::string& name) const {
  constexpr std::size_t kEnough = 30;
  std::string collected;
  for (int line = 0; line < m_lines.GetSize() && collected.empty(); ++line) {
    const std::string_view text = m_lines.Text(line);
    std::size_t at = 0;
    while (at < text.size() && collected.size() <= kEnough) {
      const auto b0 = static_cast<unsigned char>(text[at]);
      if (b0 < 0x80) {
        if (b0 == '^') {
          int length = 1;
          const int r = textcore::ParseControlCode(text.substr(at), &length);
          if (r >= textcore::kCaretCodeBase) {
            const int group = r - textcore::kCaretCodeBase;
            if (group >= 32 && group <= 40) break;
            at += static_cast<std::size_t>(std::max(length, 1));
          } else {
            ++at;
          }
          continue;
        }
        if ((b0 >= '0' && b0 <= '9') || (b0 >= 'A' && b0 <= 'Z') || (b0 >= 'a' && b0 <= 'z'))
          collected.push_back(static_cast<char>(b0));
        ++at;
        continue;
      }
      if (at + 1 >= text.size()) break;  // a first byte at the end
      const auto b1 = static_cast<unsigned char>(text[at + 1]);
      if (b0 == '^' + 0x80 && b1 + 0x60 == textcore::kMaskedClass) {
        // A masked caret code.
        int length = 2;
        const int r = textcore::ParseControlCode(text.substr(at), &length);
        if (r >= textcore::kCaretCodeBase) {
          const int group = r - textcore::kCaretCodeBase;
          if (group >= 32 && group <= 40) break;
          at += static_cast<std::size_t>(std::max(length, 2));
        } else {
          at += 2;
        }
        continue;
      }
      if (b0 >= 0xB0 && b0 <= 0xF4 && b1 >= 0xA1) {
        collected.push_back(static_cast<char>(b0));
        collected.push_back(static_cast<char>(b1));
      }
      at += 2;
    }
  }
  if (collected.size() < 2) return 0;
  name = collected;
  return 1;
}

}  // namespace document
