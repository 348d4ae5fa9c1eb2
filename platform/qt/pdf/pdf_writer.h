// A print job into a PDF file, written page by page as the pages end: each
// page's drawing goes into its content stream in its final form (characters
// as text of the fonts the page window draws with, lines, shapes and clips
// as paths, pictures as images; the text as the page ends, when the places
// of all its characters are known), is compressed once and written out when
// the page ends, so that no more than one page is held in memory.
// The glyphs the pages used are taken out of their fonts and embedded once
// a font at the end of the job, with the characters they show, so that a
// reader gets the document's text back. What a page draws that has no form
// in the file (patterned fills, gradients) goes in as a picture of that part
// at the printer's resolution.
//
// The pages are drawn on the device context StartPage hands out: the Qt
// device context over a paint device whose paint engine writes the page.
#pragma once

#include <QString>
#include <memory>
#include <system_error>

#include "platform/device_context.h"
#include "platform/printer.h"

namespace platform {

class PdfJob {
 public:
  PdfJob();
  ~PdfJob();
  PdfJob(const PdfJob&) = delete;
  PdfJob& operator=(const PdfJob&) = delete;

  // Starts the file. The pages go into a private temporary beside the file
  // named, which takes the name (as a save does: a link stays a link, the
  // mode stays) only when the job has ended well. False when it cannot be
  // made, or `path` is a link another user planted in a shared folder.
  bool Open(const QString& path, const QString& title);
  // The next page: the paper and its printable part as `page` measures them
  // (pixels at its resolution); the context draws in device pixels with the
  // origin at the printable part's top-left corner. None when a page is
  // open or the file failed.
  DeviceContext* StartPage(const PrinterPageCaps& page);
  // Writes the page out. False when it could not be written; throws
  // std::bad_alloc when a picture of the page could not be put in for lack
  // of memory (the page is then not written).
  bool EndPage();
  // Writes the fonts, the page list and the cross-reference, closes the file
  // and puts it in place of the old file of the name. False when any of it
  // could not be written (the old file then stays as it was).
  bool Close();
  // Drops the file unfinished; the old file of the name stays as it was.
  void Abandon();
  int Pages() const;
  // Why Open() or Close() failed, as the system said it; none when it
  // cannot tell.
  std::error_code Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
