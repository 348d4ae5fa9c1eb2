// A change of a page object that no undo item of its own describes (its
// text, its adjust handles, its layer among the others): the object leaves
// the document in its old state and comes back in its new one, so that undo
// and redo bring back either state whole.
#pragma once

#include "pageobjects/base_com.h"

namespace document {

class CEFADDoc;

// Records, inside the open undo record, the change of `object` (in the
// document, in its new state) from `before` (a copy of its old state).
void RecordObjectChange(CEFADDoc& doc, pageview::CBaseCom& object, pageview::CBaseCom& before);

}  // namespace document
