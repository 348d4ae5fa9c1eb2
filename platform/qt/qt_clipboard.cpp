/*
 * Carries clipboard entries between ClipboardData and Qt's QMimeData. A read collects the formats
 * on offer into one kept entry, which later reads return until the desktop signals a change or
 * this class writes. A write builds a fresh QMimeData from the fields that are set and hands it to
 * the desktop.
 */
#include "platform/qt/qt_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <memory>

#include "platform/cp936.h"

namespace platform {

namespace {

QString MimeName(std::string_view type) { return QString::fromLatin1(type.data(), static_cast<int>(type.size())); }

std::optional<std::string> FormatBytes(const QMimeData& mime, std::string_view type) {
  const QString name = MimeName(type);
  // A missing format gives nullopt, while one that is present but empty gives an empty string.
  if (!mime.hasFormat(name)) return std::nullopt;
  const QByteArray bytes = mime.data(name);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void SetFormatBytes(QMimeData& mime, std::string_view type, std::string_view bytes) {
  mime.setData(MimeName(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

}  // namespace

// The connected lambda captures this, so it must not outlive the object.
QtClipboard::~QtClipboard() { QObject::disconnect(changed_); }

std::optional<ClipboardData> QtClipboard::Read() {
  // A plain QCoreApplication fails the cast too, as QClipboard needs a GUI application.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return std::nullopt;
  // watched_ turns null when its clipboard is destroyed, so a new one is connected afresh and the
  // old entry dropped.
  if (watched_ != clipboard) {
    QObject::disconnect(changed_);
    kept_.reset();
    watched_ = clipboard;
    changed_ = QObject::connect(clipboard, &QClipboard::dataChanged, [this] { kept_.reset(); });
  }
  if (kept_) return kept_;
  ++desktopReads_;
  ClipboardData& data = kept_.emplace();
  const QMimeData* mime = clipboard->mimeData();
  // The empty entry stays kept, so repeated calls don't ask the desktop again before a change.
  if (!mime) return kept_;
  if (auto own = FormatBytes(*mime, kOwnClipboardMimeType))
    data.own = std::vector<std::uint8_t>(own->begin(), own->end());
  if (auto item = FormatBytes(*mime, kRectItemMimeType))
    data.rectItem = std::vector<std::uint8_t>(item->begin(), item->end());
  data.rtf = FormatBytes(*mime, kRtfMimeType);
  // The second RTF name is tried only when the first is absent.
  if (!data.rtf) data.rtf = FormatBytes(*mime, kRichTextMimeType);
  if (mime->hasHtml()) data.html = mime->html().toStdString();
  data.text = FormatBytes(*mime, kGbkTextMimeType);
  if (mime->hasText()) data.unicodeText = mime->text().toStdU16String();
  return kept_;
}

bool QtClipboard::Write(const ClipboardData& data) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  // Dropped here so that the next Read fetches the new entry without relying on the change signal.
  kept_.reset();
  auto mime = std::make_unique<QMimeData>();
  // Unicode text wins; GBK text is converted only when there is none, and its raw bytes still go
  // out under their own type.
  if (data.unicodeText) mime->setText(QString::fromStdU16String(*data.unicodeText));
  else if (data.text) mime->setText(QString::fromStdU16String(GbkToUtf16(*data.text)));
  if (data.text) SetFormatBytes(*mime, kGbkTextMimeType, *data.text);
  if (data.rtf) SetFormatBytes(*mime, kRtfMimeType, *data.rtf);
  if (data.html) mime->setHtml(QString::fromStdString(*data.html));
  if (data.own)
    SetFormatBytes(*mime, kOwnClipboardMimeType,
                   std::string_view(reinterpret_cast<const char*>(data.own->data()), data.own->size()));
  if (data.rectItem)
    SetFormatBytes(*mime, kRectItemMimeType,
                   std::string_view(reinterpret_cast<const char*>(data.rectItem->data()), data.rectItem->size()));
  // The clipboard takes ownership of the QMimeData, hence the release.
  clipboard->setMimeData(mime.release());
  return true;
}

}  // namespace platform
