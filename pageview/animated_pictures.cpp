#include "pageview/animated_pictures.h"

#include <algorithm>
#include <vector>

#include "document/efad_doc.h"
#include "pageobjects/picture_box.h"
#include "pageview/main_view.h"

namespace pageview {

int StepAnimatedPictures(CMainView& view, std::uint64_t now, std::size_t budgetBytes, std::int64_t workPerTick) {
  document::CEFADDoc* doc = view.GetDocument();
  if (!doc) return 0;
  int first = 0, last = -1;
  view.GetVisiblePageRange(&first, &last, 1);
  // The boxes whose wait has passed, the one due longest first (a box never
  // stepped before, then one whose image is still being decoded, stays at
  // the head of the line).
  struct Due {
    CPictureBox* box;
    std::uint64_t since;
  };
  std::vector<Due> due;
  for (const std::unique_ptr<CBaseCom>& object : doc->m_objects) {
    auto* box = dynamic_cast<CPictureBox*>(object.get());
    if (!box || !box->m_animated || box->m_page < first || box->m_page > last) continue;
    AnimatedGif& gif = box->m_animation;
    if (gif.IsStopped()) continue;
    const std::uint64_t wait = static_cast<std::uint64_t>(gif.WaitMilliseconds());
    if (gif.m_lastStepTime != 0 && now - gif.m_lastStepTime <= wait) continue;
    platform::Rect area{};
    if (!view.GetObjectAreaOnPage(box->m_page, *box, area) || area.IsEmpty()) continue;
    due.push_back(Due{box, gif.m_lastStepTime == 0 ? 0 : gif.m_lastStepTime + wait});
  }
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.since < b.since; });

  std::int64_t work = workPerTick;
  int stepped = 0;
  for (const Due& d : due) {
    if (work <= 0) break;
    AnimatedGif& gif = d.box->m_animation;
    // What the program's other animations hold stays theirs; a box that
    // would need more than the rest stops its animation and shows its
    // picture.
    const std::size_t others = AnimationBytesHeld() - gif.FrameBytes();
    const std::size_t limit = std::min(AnimatedGif::kMaxFrameBytes, budgetBytes > others ? budgetBytes - others : 0);
    if (gif.Advance(limit, work) == AnimatedGif::Progress::kUnfinished) continue;
    gif.m_lastStepTime = now == 0 ? 1 : now;
    view.InvalidateObject(*d.box);
    ++stepped;
  }
  return stepped;
}

}  // namespace pageview
