// What the document asks of its page window after its layout changed: the
// page window registers as a view of the document and implements these.
#pragma once

#include "document/doc_framework.h"

namespace document {

class PageViewLink : public DocumentView {
 public:
  // Shown, with a client area of positive width and height.
  virtual bool IsShowing() const = 0;
  // Lays out again at the given line and byte column (0x7FFFFFFF for
  // both: where the caret is).
  virtual void UpdateLayoutAt(int line, int column) = 0;
  // The pending-update flags the view keeps between its layout steps.
  virtual int GetUpdateFlags() const = 0;
  virtual void SetUpdateFlags(int flags) = 0;
  // The document appended a page.
  virtual void InvalidateLastPage() = 0;
  virtual void ZoomToFit() = 0;
  // The whole window and its rulers are drawn again.
  virtual void InvalidateAll() = 0;
  // The object with the id is drawn again.
  virtual void InvalidateObject(int id) = 0;

  // Undo and redo of page objects call the window back.
  // The object with the id is about to leave the document: its area is
  // drawn again and the window lets go of it (selection, mouse capture).
  virtual void ObjectLeaving(int /*id*/) {}
  // The object joins the selection (the others stay when keepOthers).
  virtual void SelectObjectById(int /*id*/, bool /*keepOthers*/) {}
  virtual void DeselectAllObjects() {}
};

}  // namespace document
