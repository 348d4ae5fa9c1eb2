// The animated pictures of a page window: the window's 10 ms timer calls
// StepAnimatedPictures, which gives every animated picture box on a visible
// page, whose area meets the window, its next frame when its wait has
// passed (the frame's delay, or 50 ms without one), and has it repainted.
// A box scrolled out of view does not step: its animation pauses there.
// The frames of all the animations of a document share one budget: a box
// whose next step would pass it stops its animation and shows its picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pageview {

class CMainView;

// The bytes the frames of one document's animations may hold together.
inline constexpr std::size_t kAnimationBudgetBytes = std::size_t{128} << 20;

// Steps the boxes whose wait has passed at the tick (milliseconds); the
// number of boxes that stepped.
int StepAnimatedPictures(CMainView& view, std::uint64_t now, std::size_t budgetBytes = kAnimationBudgetBytes);

}  // namespace pageview
