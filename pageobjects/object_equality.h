// Whether two page objects hold the same content: a paste finds the object
// of the document that a copied object equals, so that its anchor codes name
// that object instead of a duplicate.
#pragma once

#include "pageobjects/base_com.h"
#include "textcore/archive.h"

namespace pageview {

// Writes or reads the object through its own Serialize when its class's
// type code is one of the page-object classes (1 to 11); any other object
// is not written.
void SerializePageObject(CBaseCom& object, textcore::Archive& ar);

// True when everything but the flags, id, page, rectangle and layer of the
// two objects serialises to the same bytes (a's own values are put back).
bool ArePageObjectsEqual(CBaseCom& a, CBaseCom& b);

}  // namespace pageview
