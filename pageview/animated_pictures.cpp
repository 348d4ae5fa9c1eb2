#include "pageview/animated_pictures.h"

#include <algorithm>

#include "document/efad_doc.h"
#include "pageview/main_view.h"
#include "pageobjects/picture_box.h"

namespace pageview {

int StepAnimatedPictures(CMainView& view, std::uint64_t now, std::size_t budgetBytes) {
  document::CEFADDoc* doc = view.GetDocument();
  if (!doc) return 0;
  std::size_t held = 0;
  for (const std::unique_ptr<CBaseCom>& object : doc->m_objects)
    if (auto* box = dynamic_cast<CPictureBox*>(object.get())) held += box->m_animation.FrameBytes();
  int first = 0, last = -1;
  view.GetVisiblePageRange(&first, &last, 1);
  int stepped = 0;
  for (const std::unique_ptr<CBaseCom>& object : doc->m_objects) {
    auto* box = dynamic_cast<CPictureBox*>(object.get());
    if (!box || !box->m_animated || box->m_page < first || box->m_page > last) continue;
    platform::Rect area{};
    if (!view.GetObjectAreaOnPage(box->m_page, *box, area) || area.IsEmpty()) continue;
    AnimatedGif& gif = box->m_animation;
    if (gif.IsStopped()) continue;
    const std::uint64_t wait = static_cast<std::uint64_t>(gif.WaitMilliseconds());
    if (gif.m_lastStepTime != 0 && now - gif.m_lastStepTime <= wait) continue;
    // What the others hold stays theirs; a box that would need more than
    // the rest stops its animation and shows its picture.
    const std::size_t mine = gif.FrameBytes();
    const std::size_t others = held - mine;
    gif.Step(std::min(AnimatedGif::kMaxFrameBytes, budgetBytes > others ? budgetBytes - others : 0));
    held = others + gif.FrameBytes();
    gif.m_lastStepTime = now == 0 ? 1 : now;
    view.InvalidateObject(*box);
    ++stepped;
  }
  return stepped;
}

}  // namespace pageview
