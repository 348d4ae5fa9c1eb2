// The answerer's hand on the controls of a dialog that are neither buttons
// nor boxes: the items of a tree (clicked, double-clicked, opened or shut)
// and the controls a dialog draws itself (previews, charts, canvases,
// links, picture labels, the owner-drawn colour, line and pattern lists,
// buttons with faces of their own), drawn and then clicked at a point
// inside them or keyed. Every choice comes from `pick`.
#pragma once

#include <functional>
#include <map>
#include <string>

class QWidget;

namespace walk {

// The name of the program's own class of a control ("dialogs::Canvas"),
// empty for Qt's own classes. Most drawn controls declare no meta-object
// of their own, so their Qt class name is that of the Qt class they extend:
// the name comes from the C++ type.
std::string OwnClassName(const QWidget& w);

// Acts on one such control of `window` (its trees too when `trees`); false
// when it has none. Each drawn control acted on is counted in `reached` by
// its class name.
bool ActOnTreeOrDrawnControl(QWidget& window, const std::function<int(int)>& pick,
                             const std::function<void(const std::string&)>& log,
                             std::map<std::string, int>* reached = nullptr, bool trees = true);

}  // namespace walk
