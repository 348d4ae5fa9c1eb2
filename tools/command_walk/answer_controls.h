// The answerer's hand on the controls of a dialog that are neither buttons
// nor boxes: the items of a tree (clicked, double-clicked, opened or shut)
// and the controls a dialog draws itself (previews, charts, links, picture
// labels), clicked at a point inside them. Every choice comes from `pick`.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace walk {

// Acts on one such control of `window`; false when it has none.
bool ActOnTreeOrDrawnControl(QWidget& window, const std::function<int(int)>& pick,
                             const std::function<void(const std::string&)>& log);

}  // namespace walk
