#pragma once
// What the line engine asks of the document it lays out. The document
// implements this; the engine knows nothing else of it, and a text outside any
// document (a dialog's preview) is measured with none.

namespace textcore {

class EngineDocument {
 public:
  virtual ~EngineDocument() = default;
};

}  // namespace textcore
