// The animated pictures of a page window: the window's 10 ms timer calls
// StepAnimatedPictures, which gives every animated picture box on a visible
// page, whose area meets the window, its next frame when its wait has
// passed (the frame's delay, or 50 ms without one), and has it repainted.
// A box scrolled out of view does not step: its animation pauses there.
//
// A tick does a bounded amount of work across all the boxes (pixels decoded
// and canvas cells composed): a box whose image is not decoded yet goes on
// at the next tick, the box that has waited longest first, so that however
// many and however large the animations are, the window keeps answering its
// user. The frames of all the animations of the program (every open
// document's) share one budget: a box whose next step would pass it stops
// its animation and shows its picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pageview {

class CMainView;

// The bytes the frames of the program's animations may hold together.
inline constexpr std::size_t kAnimationBudgetBytes = std::size_t{128} << 20;
// The work the animations of a window may do in one tick: pixels decoded
// and canvas cells composed (about 2 ms of one processor).
inline constexpr std::int64_t kAnimationWorkPerTick = std::int64_t{1} << 19;

// Steps the boxes whose wait has passed at the tick (milliseconds), within
// the tick's work; the number of boxes whose step ended.
int StepAnimatedPictures(CMainView& view, std::uint64_t now, std::size_t budgetBytes = kAnimationBudgetBytes,
                         std::int64_t workPerTick = kAnimationWorkPerTick);

}  // namespace pageview
