#include <QTextItem>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <string_view>
#include <tuple>

#include "platform/qt/pdf/pdf_page.h"

namespace platform::pdf {

namespace {

// The floor, ceiling and nearest whole number (halves away from zero) of a
// number of magnitude below 2^52, as std::floor, std::ceil and std::round
// give them but for the sign of a zero, without a call each.
[[gnu::always_inline]] inline double FloorSmall(double q) {
  const double f = static_cast<double>(static_cast<long long>(q));
  return f > q ? f - 1 : f;
}
[[gnu::always_inline]] inline double CeilSmall(double q) {
  const double c = static_cast<double>(static_cast<long long>(q));
  return c < q ? c + 1 : c;
}
[[gnu::always_inline]] inline double RoundSmall(double q) {
  if (q >= 0) {
    const double f = FloorSmall(q);
    return q - f >= 0.5 ? f + 1 : f;
  }
  const double c = CeilSmall(q);
  return c - q >= 0.5 ? c - 1 : c;
}
constexpr double kSmall = 1e15;

}  // namespace

// The page's content as it is written: its pieces (brackets, numbers, a
// string's glyphs) gather in a buffer that goes to the content whole, so
// that each costs a few stores rather than a call that appends it.
class PdfPageEngine::ContentBuffer {
 public:
  explicit ContentBuffer(std::string& out) : out_(out) {}
  ContentBuffer(const ContentBuffer&) = delete;
  ContentBuffer& operator=(const ContentBuffer&) = delete;
  ~ContentBuffer() { Flush(); }
  // Room for `n` bytes (at most kRoom) at the end: write them there and
  // give where they end to Advance.
  static constexpr std::size_t kRoom = 1024;
  char* Room(std::size_t n) {
    if (static_cast<std::size_t>(buffer_.data() + buffer_.size() - at_) < n) Flush();
    return at_;
  }
  void Advance(char* to) { at_ = to; }
  void Put(char c) {
    *Room(1) = c;
    ++at_;
  }
  void Put(std::string_view text) {
    if (text.size() > kRoom) {
      Flush();
      out_.append(text);
      return;
    }
    std::memcpy(Room(text.size()), text.data(), text.size());
    at_ += text.size();
  }
  // `n` bytes from `from` (n at most kShort), where kShort bytes can be
  // read: copied a fixed room's worth at once, without a call.
  static constexpr std::size_t kShort = 32;
  void PutShort(const char* from, std::size_t n) {
    char* const to = Room(kShort);
    std::memcpy(to, from, kShort);
    at_ = to + n;
  }
  template <std::size_t N>
  void Put(const char (&text)[N]) {
    Put(std::string_view(text, N - 1));
  }
  // A whole number, as AppendInt writes it.
  void PutInt(long long v) {
    // The digits end halfway along: a fixed room's worth from their start
    // stays inside, copied without a call; the number's own bytes kept.
    char digits[2 * kIntRoom] = {};
    char* const end = digits + kIntRoom;
    const char* const d = WriteIntBefore(end, v);
    char* const to = Room(kIntRoom);
    std::memcpy(to, d, kIntRoom);
    at_ = to + (end - d);
  }
  // A number as AppendNumber writes it (to two places, no trailing zeros):
  // its hundredths straight where they are plain to see, else by
  // AppendNumber itself.
  void PutNumber(double v) {
    const double whole = RoundSmall(std::abs(v) < kSmall ? v : 0.0);
    if (std::abs(v) < 1e7 && std::abs(v - whole) < 0.005) {
      PutInt(static_cast<long long>(whole));
      return;
    }
    if (std::abs(v) < 1e7) {
      // v * 100 is off v's hundredths by far less than a millionth: away
      // from a half, its nearest whole number is theirs.
      const double h = v * 100;
      const double r = RoundSmall(h);
      if (std::abs(std::abs(h - r) - 0.5) > 1e-6) {
        const long long hundredths = static_cast<long long>(r);
        const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
        if (hundredths < 0) Put('-');
        PutInt(magnitude / 100);
        const int part = static_cast<int>(magnitude % 100);
        if (part != 0) {
          char* to = Room(3);
          *to++ = '.';
          *to++ = static_cast<char>('0' + part / 10);
          if (part % 10 != 0) *to++ = static_cast<char>('0' + part % 10);
          at_ = to;
        }
        return;
      }
    }
    std::string text;
    AppendNumber(text, v);
    Put(text);
  }
  // A number of tenths, k / 10, as PutNumber writes it, without its
  // division and rounding.
  void PutTenths(long long k) {
    if (k <= -100000000 || k >= 100000000) {
      PutNumber(static_cast<double>(k) / 10);
      return;
    }
    const long long tenth = k % 10;
    if (tenth == 0) {
      PutInt(k / 10);
      return;
    }
    if (k < 0) Put('-');
    const long long magnitude = k < 0 ? -k : k;
    PutInt(magnitude / 10);
    char* to = Room(2);
    to[0] = '.';
    to[1] = static_cast<char>('0' + magnitude % 10);
    at_ = to + 2;
  }
  bool EndsWith(char c) const { return at_ > buffer_.data() ? at_[-1] == c : !out_.empty() && out_.back() == c; }
  void PopBack() {
    if (at_ > buffer_.data()) --at_;
    else out_.pop_back();
  }
  // The content written so far, whole (for a change at its end).
  std::string& Flushed() {
    Flush();
    return out_;
  }

 private:
  void Flush() {
    out_.append(buffer_.data(), static_cast<std::size_t>(at_ - buffer_.data()));
    at_ = buffer_.data();
  }
  std::string& out_;
  std::array<char, 4 * kRoom> buffer_;
  char* at_ = buffer_.data();
};

void PdfPageEngine::drawTextItem(const QPointF& p, const QTextItem& item) {
  if (pendingRun_) {
    const QGlyphRun& run = *pendingRun_;
    const QList<quint32> glyphs = run.glyphIndexes();
    QList<QPointF> positions = run.positions();
    for (QPointF& at : positions) at += pendingOffset_;
    const QString* characters = pendingCharacters_;
    pendingRun_ = nullptr;
    const QRawFont raw = run.rawFont();
    if (!characters || characters->isEmpty() || characters->size() != glyphs.size()) {
      Outlines(raw, glyphs.constData(), positions.constData(), static_cast<int>(glyphs.size()));
    } else {
      ShowGlyphs(raw, glyphs.constData(), positions.constData(), characters->constData(),
                 static_cast<int>(glyphs.size()), pendingFont_ ? *pendingFont_ : QFont());
    }
    return;
  }
  TextItem(p, item);
}

void PdfPageEngine::StartText() {
  content_ += "BT\n";
  inText_ = true;
  lineMatrixPlain_ = false;  // the first line sets the whole matrix
  tjOpen_ = false;
}

void PdfPageEngine::CloseString() {
  held_.back().end = heldGlyphs_.size();
  tjOpen_ = false;
}

void PdfPageEngine::EndText() {
  if (!inText_) return;
  CloseTJ();
  content_ += "ET\n";
  inText_ = false;
}

// Opened by nearly every run, from ShowCodes alone: in its place there.
[[gnu::always_inline]] inline void PdfPageEngine::OpenString(PdfFont& font, double size, double fontSize, bool upright,
                                                             double y, bool follows) {
  KeepStringSteps();
  // Made in its place in the list, not moved there.
  HeldString& s = held_.emplace_back();
  s.fontSize = fontSize;
  // The string that ends measured its line's squeeze, unless it is of a
  // much smaller size than the one measured on its line (a super- or
  // subscript, spread on its line's steps).
  const bool sameLine = std::abs(baseY_ - lineSqueeze_.y) < lineSqueeze_.size;
  if (stringOwn_ > 0 && (!sameLine || lastSize_ >= 0.75 * lineSqueeze_.size))
    lineSqueeze_ = {std::min(1.0, stringSteps_ / stringOwn_), lastSize_, baseY_};
  stringSteps_ = stringOwn_ = 0;
  s.follows = follows;
  s.narrow = fontNarrow_;
  s.fresh = textStateForgotten_;
  textStateForgotten_ = false;
  s.at = content_.size();
  s.first = s.end = heldGlyphs_.size();
  s.font = &font;
  s.size = size;
  s.upright = upright;
  s.moves = upright && lineMatrixPlain_;
  s.y = y;
  if (upright) s.cell = cell_;
  tjOpen_ = true;
}

double PdfPageEngine::TypicalStep(std::vector<double>& steps, double near) {
  std::sort(steps.begin(), steps.end());
  const double middle = steps[steps.size() / 2];
  double sum = 0;
  int n = 0;
  for (double s : steps) {
    if (std::abs(s - middle) > near) continue;
    sum += s;
    ++n;
  }
  return n > 0 ? sum / n : middle;
}

template <class Visit>
void PdfPageEngine::ForEachUndecided(Visit visit) const {
  std::size_t n = 0;
  for (std::size_t k : undecidedHeld_) {
    while (n < held_.size() && held_[n].end <= k) ++n;
    if (n == held_.size()) return;
    if (k >= held_[n].first) visit(held_[n], k);
  }
}

void PdfPageEngine::DecideAdvances() {
  // A page whose glyphs all have their advances decides none.
  if (undecidedHeld_.empty()) return;
  std::map<std::pair<PdfFont*, quint32>, std::vector<double>> steps;
  std::map<std::pair<PdfFont*, quint32>, double> sizes;
  auto near = [&](double size) { return 1.5 * unit_ * 1000 / size; };
  auto decide = [&] {
    for (auto& [key, list] : steps) key.first->Decide(key.second, TypicalStep(list, near(sizes[key])));
    steps.clear();
  };
  // Glyphs between glyphs: the steps to the next. Most glyphs of a face
  // may step by one cell (a Chinese face's): a glyph of few steps on the
  // page that agree with the face's typical step takes that, which more
  // steps tell.
  std::map<PdfFont*, std::vector<double>> faceSteps;
  std::map<PdfFont*, double> faceSizes;
  // Each step of the page to `step` (its font and glyph, the glyphs' size
  // and the step): the last glyph of a string that another follows steps
  // to the first of that one, but for a blank between; and each glyph
  // between glyphs to the next.
  // `within`: the steps within strings too, else only those between;
  // `undecided`: only the steps of glyphs not yet decided (the others are
  // passed over before their room is measured).
  auto forEachStep = [&](auto step, bool within, bool undecided) {
    for (std::size_t n = 1; n < held_.size(); ++n) {
      const HeldString& before = held_[n - 1];
      const HeldString& s = held_[n];
      if (!(s.follows || s.after) || before.end == before.first || s.end == s.first || !OwnSteps(before) || s.squeezed)
        continue;
      if (std::isnan(heldGlyphs_[s.first].x)) continue;  // a blank between
      const HeldGlyph& a = heldGlyphs_[before.end - 1];
      if (undecided && before.font->Decided(a.glyph)) continue;
      // A string in a text object of its own after a blank of the text
      // that was not drawn leaves room for it (a blank is a quarter of an
      // em or more): such a step measures nothing.
      const double room = heldGlyphs_[s.first].x - a.x;
      const double blank = s.follows ? 0.24 : 0.15;
      if (std::isnan(a.x) || room >= (before.font->DesignWidth(a.glyph) / 1000.0 + blank) * before.size) continue;
      step(before.font, a.glyph, before.size, room * 1000 / before.size);
    }
    if (!within) return;
    for (const HeldString& s : held_) {
      if (!OwnSteps(s)) continue;
      for (std::size_t k = s.first; k + 1 < s.end; ++k) {
        const HeldGlyph& a = heldGlyphs_[k];
        const HeldGlyph& b = heldGlyphs_[k + 1];
        if (std::isnan(a.x) || std::isnan(b.x)) continue;
        step(s.font, a.glyph, s.size, (b.x - a.x) * 1000 / s.size);
      }
    }
  };
  // The steps of the glyphs to decide, in the page's order as above: a
  // glyph held decided is decided still, and is passed over.
  auto stepOfUndecided = [&](PdfFont* font, quint32 glyph, double size, double step) {
    if (font->Decided(glyph)) return;
    steps[{font, glyph}].push_back(step);
    sizes[{font, glyph}] = size;
  };
  forEachStep(stepOfUndecided, false, true);
  ForEachUndecided([&](const HeldString& s, std::size_t k) {
    if (!OwnSteps(s) || k + 1 >= s.end) return;
    const HeldGlyph& a = heldGlyphs_[k];
    const HeldGlyph& b = heldGlyphs_[k + 1];
    if (std::isnan(a.x) || std::isnan(b.x)) return;
    stepOfUndecided(s.font, a.glyph, s.size, (b.x - a.x) * 1000 / s.size);
  });
  // The faces' steps only where a glyph is to be decided (most pages
  // decide none).
  if (!steps.empty()) {
    forEachStep(
        [&](PdfFont* font, quint32, double size, double step) {
          faceSteps[font].push_back(step);
          faceSizes[font] = size;
        },
        true, false);
  }
  // A face's typical step, measured only for faces with glyphs to decide.
  std::map<PdfFont*, double> faceStep;
  for (auto& [key, list] : steps) {
    constexpr std::size_t kFew = 10;
    const double own = TypicalStep(list, near(sizes[key]));
    auto [known, added] = faceStep.try_emplace(key.first, 0.0);
    if (added) known->second = TypicalStep(faceSteps[key.first], near(faceSizes[key.first]));
    const double face = known->second;
    key.first->Decide(key.second, list.size() < kFew && std::abs(own - face) <= near(sizes[key]) ? face : own);
  }
  steps.clear();
  // Blanks: the room between the words past the glyph before (a blank to
  // decide is one held undecided).
  ForEachUndecided([&](const HeldString& s, std::size_t k) {
    if (!OwnSteps(s) || k < s.first + 1 || k + 1 >= s.end) return;
    const HeldGlyph& a = heldGlyphs_[k - 1];
    const HeldGlyph& b = heldGlyphs_[k];
    const HeldGlyph& c = heldGlyphs_[k + 1];
    if (!std::isnan(b.x) || std::isnan(a.x) || std::isnan(c.x)) return;
    if (!s.font->Decided(a.glyph) || s.font->Decided(b.glyph)) return;
    steps[{s.font, b.glyph}].push_back((c.x - a.x) * 1000 / s.size - s.font->Width(a.glyph));
    sizes[{s.font, b.glyph}] = s.size;
  });
  decide();
  // Any other glyph something follows: its own advance; but a glyph
  // before a blank keeps its advance open (the string ends after the
  // blank).
  ForEachUndecided([&](const HeldString& s, std::size_t k) {
    if (k + 1 < s.end && !std::isnan(heldGlyphs_[k + 1].x)) s.font->Decide(heldGlyphs_[k].glyph, NAN);
  });
}

void PdfPageEngine::DecideSpreadAdvances() {
  std::map<std::pair<PdfFont::Form*, quint32>, std::vector<double>> steps;
  std::map<PdfFont::Form*, double> sizes;
  for (std::size_t n = 0; n < held_.size(); ++n) {
    HeldString& s = held_[n];
    if (s.scale == 0) continue;
    PdfFont::Form& form = s.font->spreadForms[{s.scale, s.narrow}];
    if (form.object == 0) {
      form.object = document_.file.Reserve();
      form.scale = s.scale;
    }
    s.form = &form;
    ShowInForm(form, s, FontResource(*s.font, s.narrow, s.scale));
    ForEachStep(n, [&](const HeldGlyph& a, const HeldGlyph& b) {
      if (form.widths.count(a.glyph) != 0) return true;
      steps[{&form, a.glyph}].push_back((b.x - a.x) * 1000 / s.size);
      sizes[&form] = s.size;
      return true;
    });
  }
  for (auto& [key, list] : steps) {
    const double near = 1.5 * unit_ * 1000 / sizes[key.first];
    double step = TypicalStep(list, near);
    key.first->widths.emplace(key.second, std::clamp(std::round(step * 100) / 100, 0.0, 4000.0));
  }
  // The advances the strings are written with are the file's from now on.
  for (const HeldString& s : held_)
    if (s.form)
      for (std::size_t k = s.first; k < s.end; ++k)
        s.form->widths.emplace(heldGlyphs_[k].glyph, s.font->SpreadWidth(*s.form, heldGlyphs_[k].glyph));
}

void PdfPageEngine::ShowInForm(PdfFont::Form& form, const HeldString& s, const std::string& resource) {
  for (std::size_t k = s.first; k < s.end; ++k) form.codes.push_back(heldGlyphs_[k].glyph);
  std::sort(form.codes.begin(), form.codes.end());
  form.codes.erase(std::unique(form.codes.begin(), form.codes.end()), form.codes.end());
  UseFont(resource, form.object);
}

template <class Step>
[[gnu::always_inline]] inline void PdfPageEngine::ForEachStep(std::size_t n, Step step) const {
  const HeldString& s = held_[n];
  for (std::size_t k = s.first; k < s.end; ++k) {
    const HeldGlyph& a = heldGlyphs_[k];
    // The string that goes on from this one is looked for only at its last
    // glyph (most walks end well before).
    const HeldGlyph* b = k + 1 < s.end ? &heldGlyphs_[k + 1] : NextOnLine(n);
    if (!b || std::isnan(a.x) || std::isnan(b->x)) continue;
    if (!step(a, *b)) return;
  }
}

[[gnu::always_inline]] inline const PdfPageEngine::HeldGlyph* PdfPageEngine::NextOnLine(std::size_t n) const {
  if (n + 1 >= held_.size()) return nullptr;
  const HeldString& s = held_[n];
  const HeldString& next = held_[n + 1];
  if (!next.follows || s.end == s.first || next.end == next.first || std::isnan(heldGlyphs_[s.end - 1].x) ||
      std::isnan(heldGlyphs_[next.first].x))
    return nullptr;
  return &heldGlyphs_[next.first];
}

[[gnu::always_inline]] inline int PdfPageEngine::SpreadScale(std::size_t n) const {
  const HeldString& s = held_[n];
  if (s.font->outlines || !s.upright) return 0;
  double steps = 0, own = 0;
  int pairs = 0;
  bool even = true;
  ForEachStep(n, [&](const HeldGlyph& a, const HeldGlyph& b) {
    // Each glyph in about the same proportion: a glyph of no advance (a
    // mark) or one far off the others' proportion leaves the string as it
    // is.
    const double advance = s.font->DesignWidth(a.glyph) * s.size / 1000;
    const double ratio = advance > 0 ? (b.x - a.x) / advance : 0;
    even = advance > 0 && ratio * 100 >= kLeastSpread - 20 && ratio * 100 <= kMostSpread + 20;
    steps += b.x - a.x;
    own += advance;
    ++pairs;
    return even;
  });
  if (!even || pairs == 0) return 0;
  const int scale = static_cast<int>(std::lround(steps / own * 10)) * 10;
  return scale >= kLeastSpread && scale <= kMostSpread ? scale : 0;
}

[[gnu::always_inline]] inline bool PdfPageEngine::Squeezed(HeldString& s) const {
  // The sums the string's glyphs made as they were held, in the same
  // order: its steps between glyphs with places and their own advances.
  const double steps = s.steps, own = s.own;
  s.proportion = own > 0 ? steps / own : 0;
  return steps < 0.85 * own;
}

[[gnu::always_inline]] inline int PdfPageEngine::SqueezeScale(std::size_t n) const {
  const HeldString& s = held_[n];
  if (s.font->outlines || !s.upright) return 0;
  // A single glyph in a squeezed line: the line's squeeze, so that the
  // glyph ends where its cell does and the blank after it stays a gap. A
  // single glyph ends no further than a string of another face on its line
  // begins, less the blank that string begins with (a letter wider than
  // its cell in a table, before a rule); the steps to its own face's
  // glyphs decide the form's advance.
  if (s.end == s.first + 1) {
    int scale = s.lineSqueeze < 0.85 ? static_cast<int>(std::lround(s.lineSqueeze * 10)) * 10 : 100;
    const HeldGlyph& a = heldGlyphs_[s.first];
    const double own = s.font->DesignWidth(a.glyph) * s.size / 1000;
    const HeldString* next = n + 1 < held_.size() ? &held_[n + 1] : nullptr;
    if (next && (next->font != s.font || s.unseen) && next->upright && next->end > next->first && own > 0 &&
        !std::isnan(a.x) && std::abs(next->y - s.y) < 0.25 * s.size) {
      const HeldGlyph& b = heldGlyphs_[next->first];
      const bool blank = std::isnan(b.x);
      const double x = !blank ? b.x : next->end > next->first + 1 ? heldGlyphs_[next->first + 1].x : NAN;
      const double room = (x - a.x - (blank ? next->font->DesignWidth(b.glyph) * next->size / 1000 : 0)) / own;
      if (x > a.x && room < 0.85) scale = std::min(scale, static_cast<int>(std::floor(std::max(room, 0.1) * 10)) * 10);
    }
    if (scale < 100) return std::clamp(scale, 10, 90);
  }
  if (!s.squeezed) return 0;
  double steps = 0, own = 0;
  ForEachStep(n, [&](const HeldGlyph& a, const HeldGlyph& b) {
    steps += b.x - a.x;
    own += s.font->DesignWidth(a.glyph) * s.size / 1000;
    return true;
  });
  if (own <= 0) return 0;
  return std::clamp(static_cast<int>(std::lround(steps / own * 10)) * 10, 10, 90);
}

[[gnu::always_inline]] inline int PdfPageEngine::SpacedScale(const HeldString& s, double spacing) const {
  if (s.scale != 0 || s.squeezed || s.font->outlines || !s.upright || spacing < kSpacedApart) return 0;
  return std::clamp(static_cast<int>(std::lround(s.proportion * 10)) * 10, 10, kMostSpread);
}

double PdfPageEngine::DecideSpacing(HeldString& s) {
  if (s.fontSize <= 0) return 0;
  double sum = 0;
  int n = 0;
  // The glyphs' advances in the string's form, or (most strings) the
  // font's own. What the walk reads is read once.
  const HeldGlyph* const glyphs = heldGlyphs_.data();
  const std::size_t first = s.first, end = s.end;
  const double size = s.size;
  const PdfFont& font = *s.font;
  auto add = [&](auto advance) {
    if (first + 1 >= end) return;
    double ax = glyphs[first].x;
    for (std::size_t k = first; k + 1 < end; ++k) {
      const double bx = glyphs[k + 1].x;
      if (!std::isnan(ax) && !std::isnan(bx)) {
        sum += (bx - ax) * 1000 / size - advance(glyphs[k].glyph);
        ++n;
      }
      ax = bx;
    }
  };
  if (s.form) {
    const PdfFont::Form& form = *s.form;
    add([&](quint32 glyph) { return font.SpreadWidth(form, glyph); });
  } else {
    const double* const decided = font.width.data();
    const std::size_t decidedCount = font.width.size();
    add([&](quint32 glyph) {
      return glyph < decidedCount && !std::isnan(decided[glyph]) ? decided[glyph]
                                                                 : static_cast<double>(font.DesignWidth(glyph));
    });
  }
  const double mean = n > 0 ? sum / n : 0.0;
  s.spacing = std::abs(mean) < kSpacingApart ? 0 : std::round(mean * s.fontSize / 10) / 100;
  return mean;
}

std::string PdfPageEngine::FontResource(const PdfFont& font, bool narrow, int scale) {
  std::string name = scale > 0 ? (narrow ? "/Q" : "/P") : (narrow ? "/G" : "/F");
  AppendInt(name, font.index);
  if (scale > 0) {
    name += '_';
    AppendInt(name, scale);
  }
  return name;
}

void PdfPageEngine::UseFont(const std::string& name, int object) {
  if (std::find_if(fontsUsed_.begin(), fontsUsed_.end(), [&](const auto& f) { return f.first == name; }) ==
      fontsUsed_.end())
    fontsUsed_.emplace_back(name, object);
}

void PdfPageEngine::MakeSelection(PdfFont& font, bool narrow, double pixels, int scaleX) {
  if (narrow && font.narrowObject == 0) font.narrowObject = document_.file.Reserve();
  const std::size_t slot = static_cast<std::size_t>(font.index) * 2 + (narrow ? 1 : 0);
  if (slot >= fontSelections_.size()) fontSelections_.resize(slot + 1);
  FontSelection& selection = fontSelections_[slot];
  if (!(selection.pixels == pixels)) {
    selection.pixels = pixels;
    selection.text = FontResource(font, narrow);
    selection.text += ' ';
    AppendNumber(selection.text, pixels);
    selection.text += " Tf\n";
    selection.scaleX = 0;
  }
  if (scaleX > 0) {
    if (selection.scaleX != scaleX) {
      selection.scaleX = scaleX;
      char text[16];
      char* end = std::to_chars(text, text + 11, scaleX).ptr;
      std::memcpy(end, " Tz\n", 4);
      selection.scaled.assign(text, static_cast<std::size_t>(end + 4 - text));
      selection.scaled += selection.text;
    }
    content_ += selection.scaled;
  } else {
    content_ += selection.text;
  }
  if (!selection.onPage) {
    selection.onPage = true;
    UseFont(FontResource(font, narrow), narrow ? font.narrowObject : font.object);
  }
}

[[gnu::always_inline]] inline double PdfPageEngine::WordAfterBlank(std::size_t n, std::size_t k) const {
  const HeldString& s = held_[n];
  // The two glyphs after it, on into the next string of the file where
  // that one stands on its line (further on, in a text object of its own
  // where a clip of its own holds it): the next a reader reads in the
  // file's order.
  const HeldGlyph* after[2] = {nullptr, nullptr};
  const PdfFont* blankFont = s.font;
  std::size_t found = 0;
  for (std::size_t m = k + 1; m < s.end && found < 2; ++m) after[found++] = &heldGlyphs_[m];
  if (found < 2 && n + 1 < held_.size()) {
    const HeldString& next = held_[n + 1];
    if (next.upright && std::abs(next.y - s.y) < 0.25 * s.size) {
      if (found == 0) blankFont = next.font;
      for (std::size_t m = next.first; m < next.end && found < 2; ++m) after[found++] = &heldGlyphs_[m];
    }
  }
  if (found < 2 || !std::isnan(after[0]->x) || after[0]->glyph != blankFont->space || std::isnan(after[1]->x))
    return NAN;
  return after[1]->x;
}

[[gnu::always_inline]] inline bool PdfPageEngine::EndsCloseToBlank(std::size_t n, std::size_t k, double extra) const {
  const HeldString& s = held_[n];
  if (!s.upright || s.fontSize <= 0 || std::isnan(heldGlyphs_[k].x)) return false;
  const HeldGlyph& a = heldGlyphs_[k];
  const double next = WordAfterBlank(n, k);
  if (!(next > a.x)) return false;
  // Where the glyph ends at the furthest the pen may stand from its place.
  const double ends = a.x + tolerance_ + Advance(s, a.glyph) * s.size / 1000 + extra;
  return next - ends < kReadBlank * s.fontSize;
}

[[gnu::always_inline]] inline void PdfPageEngine::ShortenBeforeBlanks(std::size_t n) {
  const HeldString& s = held_[n];
  if (!s.upright || s.font->outlines || s.fontSize <= 0) return;
  PdfFont& font = *s.font;
  const double extra = s.spacing * s.size / s.fontSize;
  // A string of no blank: only its last glyph may stand before one.
  for (std::size_t k = s.blanks || s.end == s.first ? s.first : s.end - 1; k < s.end; ++k) {
    // A glyph of the string at its place after it: no blank follows.
    if (k + 1 < s.end && !std::isnan(heldGlyphs_[k + 1].x)) continue;
    // The last glyph, where no string follows or the next begins with a
    // glyph at its place: no blank follows it either (WordAfterBlank).
    if (k + 1 == s.end && (n + 1 == held_.size() || held_[n + 1].end == held_[n + 1].first ||
                           !std::isnan(heldGlyphs_[held_[n + 1].first].x)))
      continue;
    if (!EndsCloseToBlank(n, k, extra)) continue;
    const quint32 code = heldGlyphs_[k].glyph;
    // The most the glyph's advance may be (thousandths of an em) to end a
    // blank's room before the next word wherever the pen stands for it.
    const double room =
        (WordAfterBlank(n, k) - heldGlyphs_[k].x - tolerance_ - extra - kReadBlank * s.fontSize) * 1000 / s.size;
    const double now = Advance(s, code);
    // The form of the largest scale whose advance fits: its advance for
    // the glyph is the one it has there already, else its own scaled.
    for (int scale = 90; scale >= 10; scale -= 10) {
      const auto known = font.spreadForms.find({scale, s.narrow});
      const double advance = known != font.spreadForms.end() ? font.SpreadWidth(known->second, code)
                                                             : font.DesignWidth(code) * scale / 100.0;
      if (advance >= now || advance > room) continue;
      PdfFont::Form& form = font.spreadForms[{scale, s.narrow}];
      if (form.object == 0) {
        form.object = document_.file.Reserve();
        form.scale = scale;
      }
      form.widths.emplace(code, advance);
      const auto at = std::lower_bound(form.codes.begin(), form.codes.end(), code);
      if (at == form.codes.end() || *at != code) form.codes.insert(at, code);
      UseFont(FontResource(font, s.narrow, scale), form.object);
      shortened_.emplace(k, scale);
      break;
    }
  }
}

bool PdfPageEngine::EndsAfter(const HeldString& s, std::size_t k) const {
  return s.scale == 0 && k > s.first && k + 1 < s.end && std::isnan(heldGlyphs_[k].x) &&
         !s.font->Decided(heldGlyphs_[k - 1].glyph);
}

void PdfPageEngine::LevelRows() {
  // Each row's lowest baseline of the strings seen on the page, or of all
  // where none is seen.
  struct Row {
    double top;
    int height;
    double seen = -HUGE_VAL;
    double any = -HUGE_VAL;
    double Y() const { return std::isfinite(seen) ? seen : any; }
  };
  auto kept = [](const HeldString& s) { return !s.upright || std::isnan(s.cell.top); };
  // A page's rows (a few dozen) in a flat table, found by a small table
  // of their places hashed by row: the strings of a row mostly come one
  // after another, of one face or two (cells of two heights on a line), so
  // that the last two rows serve most strings. Each string's row is kept
  // for the second walk.
  std::vector<Row> rows;
  rows.reserve(64);
  // A string kept where it is has no row.
  constexpr std::uint32_t kNoRow = UINT32_MAX;
  std::vector<std::uint32_t> rowOf(held_.size(), kNoRow);
  std::vector<std::uint32_t> places(128, 0);  // a row's place + 1, or 0
  auto slotOf = [&](double top, int height) {
    // -0 and +0 are one row, as the map of rows had them.
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(top == 0 ? 0.0 : top);
    std::uint64_t h = (bits ^ (bits >> 29) ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(height)) *
                                                 0x9E3779B97F4A7C15ULL) *
                      0xBF58476D1CE4E5B9ULL;
    return static_cast<std::size_t>(h >> 32);
  };
  auto find = [&](const TextCell& cell) {
    if ((rows.size() + 1) * 2 > places.size()) {
      // Half full: twice the places, the rows placed again.
      std::vector<std::uint32_t> more(places.size() * 2, 0);
      const std::size_t moreMask = more.size() - 1;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        std::size_t m = slotOf(rows[r].top, rows[r].height) & moreMask;
        while (more[m] != 0) m = (m + 1) & moreMask;
        more[m] = static_cast<std::uint32_t>(r + 1);
      }
      places.swap(more);
    }
    const std::size_t mask = places.size() - 1;
    for (std::size_t k = slotOf(cell.top, cell.height) & mask;; k = (k + 1) & mask) {
      if (places[k] == 0) {
        places[k] = static_cast<std::uint32_t>(rows.size() + 1);
        rows.push_back({cell.top, cell.height});
        return rows.size() - 1;
      }
      const Row& row = rows[places[k] - 1];
      if (row.top == cell.top && row.height == cell.height) return static_cast<std::size_t>(places[k] - 1);
    }
  };
  std::size_t last = SIZE_MAX, before = SIZE_MAX;
  auto is = [&](std::size_t r, const TextCell& cell) {
    return r != SIZE_MAX && rows[r].top == cell.top && rows[r].height == cell.height;
  };
  for (std::size_t n = 0; n < held_.size(); ++n) {
    const HeldString& s = held_[n];
    if (kept(s)) continue;
    const TextCell& cell = s.cell;
    if (!is(last, cell)) {
      std::swap(last, before);
      if (!is(last, cell)) {
        last = find(cell);
      }
    }
    Row& row = rows[last];
    row.any = std::max(row.any, s.y);
    if (!s.unseen) row.seen = std::max(row.seen, s.y);
    rowOf[n] = static_cast<std::uint32_t>(last);
  }
  for (std::size_t n = 0; n < held_.size(); ++n) {
    if (rowOf[n] == kNoRow) continue;
    HeldString& s = held_[n];
    // No further than a face's ascent can differ within its cell; unseen
    // text (a table's rules, a script's letters) goes onto the baseline of
    // the text seen in its row, above or below it, so that readers read
    // the row as one line.
    const double y = rows[rowOf[n]].Y();
    if (y - s.y <= 0.25 * s.fontSize && (!s.unseen || s.y - y <= 0.25 * s.fontSize)) s.y = y;
  }
}

std::string PdfPageEngine::ContentWithText() {
  if (held_.empty()) return std::move(content_);
  KeepStringSteps();
  LevelRows();
  for (std::size_t n = 0; n < held_.size(); ++n) {
    held_[n].squeezed = Squeezed(held_[n]);
    held_[n].scale = SpreadScale(n);
    if (held_[n].scale == 0) held_[n].scale = SqueezeScale(n);
  }
  DecideSpreadAdvances();
  DecideAdvances();
  // Strings whose glyphs stand well apart from the advances the font now
  // has take forms too, and the rest of their spacing from the forms'
  // advances.
  std::vector<std::size_t> spaced;
  for (std::size_t n = 0; n < held_.size(); ++n) {
    HeldString& s = held_[n];
    const double spacing = DecideSpacing(s);
    if (s.scale == 0) s.scale = SpacedScale(s, spacing);
    if (s.scale != 0 && !s.form) spaced.push_back(n);
  }
  if (!spaced.empty()) {
    DecideSpreadAdvances();
    for (std::size_t n : spaced) DecideSpacing(held_[n]);
  }
  // A string of no blank (only its last glyph may stand before one) whose
  // last glyph no string follows, or one that begins at its own place, has
  // no glyph to shorten: most strings are passed over here.
  for (std::size_t n = 0; n < held_.size(); ++n) {
    const HeldString& s = held_[n];
    if (!s.blanks && (s.end == s.first || n + 1 == held_.size() || held_[n + 1].end == held_[n + 1].first ||
                      !std::isnan(heldGlyphs_[held_[n + 1].first].x)))
      continue;
    ShortenBeforeBlanks(n);
  }
  std::string out;
  out.reserve(content_.size() + heldGlyphs_.size() * 4 + held_.size() * 16);
  {
    ContentBuffer buffer(out);
    const std::string_view content = content_;
    std::size_t done = 0;
    TextPlace place;
    if (!shortened_.empty()) place.nextShortened = shortened_.begin()->first;
    for (const HeldString& s : held_) {
      // The content between strings, mostly a few bytes.
      const std::size_t gap = s.at - done;
      if (gap <= ContentBuffer::kShort && content.size() - done >= ContentBuffer::kShort)
        buffer.PutShort(content.data() + done, gap);
      else
        buffer.Put(content.substr(done, gap));
      done = s.at;
      WriteString(s, buffer, place);
    }
    buffer.Put(content.substr(done));
  }
  held_.clear();
  heldGlyphs_.clear();
  shortened_.clear();
  undecidedHeld_.clear();
  return out;
}

namespace {

// What follows the backslash of a byte a string escapes; 0 for the others.
constexpr std::array<char, 256> kEscaped = [] {
  std::array<char, 256> escaped{};
  escaped['('] = '(';
  escaped[')'] = ')';
  escaped['\\'] = '\\';
  escaped['\r'] = 'r';
  return escaped;
}();

char* PutEscaped(char* to, unsigned char c) {
  if (const char escape = kEscaped[c]) {
    *to++ = '\\';
    *to++ = escape;
  } else {
    *to++ = static_cast<char>(c);
  }
  return to;
}

// A compact code's bytes, escaped. A compact code of one byte is never one
// a string escapes: most glyphs go out as they are.
char* PutCompact(char* to, std::uint32_t n) {
  if (n < kCompactSingleBytes.size()) {
    *to++ = static_cast<char>(kCompactSingleBytes[n]);
    return to;
  }
  unsigned char bytes[3] = {};
  const int count = CompactCodeBytes(n, bytes);
  for (int k = 0; k < count; ++k) to = PutEscaped(to, bytes[k]);
  return to;
}

}  // namespace

char* PdfPageEngine::WriteGlyph(char* to, PdfFont& font, quint32 glyph, bool narrow) {
  return narrow ? PutEscaped(to, static_cast<unsigned char>(glyph & 0xFF)) : PutCompact(to, font.Compact(glyph));
}

namespace {

// Whether [lo, hi] (give or take a rounding) lies between 0 and `g` either
// way, where it holds no multiple of `g` (most moves are of a few tens).
[[gnu::always_inline]] inline bool InsideGrain(double lo, double hi, double g) {
  return (lo - 1e-9 > 0 && hi + 1e-9 < g) || (hi + 1e-9 < 0 && lo - 1e-9 > -g);
}

// Roundest's look for a multiple of `grain` in [lo, hi] (give or take a
// rounding), the nearest to their middle, `middle`, of magnitude below
// kSmall; whether one is there. The grain is a constant, each look written
// out on its own.
template <long long kGrain>
bool RoundestOf(double lo, double hi, double middle, long long& roundest) {
  constexpr double g = static_cast<double>(kGrain);
  if (InsideGrain(lo, hi, g)) return false;
  const double q = middle / g;
  const double n = RoundSmall(q) * g;
  if (n >= lo - 1e-9 && n <= hi + 1e-9) {
    roundest = static_cast<long long>(n);
    return true;
  }
  const double below = FloorSmall(q) * g;
  if (below >= lo - 1e-9) {
    roundest = static_cast<long long>(below);
    return true;
  }
  const double above = CeilSmall(q) * g;
  if (above <= hi + 1e-9) {
    roundest = static_cast<long long>(above);
    return true;
  }
  return false;
}

}  // namespace

long long PdfPageEngine::Roundest(double lo, double hi) {
  const double middle = (lo + hi) / 2;
  // The quotients of a middle of no great size round without a call.
  if (std::abs(middle) < kSmall && std::abs(lo) < kSmall && std::abs(hi) < kSmall) {
    long long roundest = 0;
    // Places all between 0 and a hundred either way (most moves) hold no
    // multiple of a hundred or a thousand: the look starts at ten.
    if ((!InsideGrain(lo, hi, 100) &&
         (RoundestOf<1000>(lo, hi, middle, roundest) || RoundestOf<100>(lo, hi, middle, roundest))) ||
        RoundestOf<10>(lo, hi, middle, roundest) || RoundestOf<5>(lo, hi, middle, roundest))
      return roundest;
    const double first = CeilSmall(lo - 1e-9), last = FloorSmall(hi + 1e-9);
    return static_cast<long long>(first <= last ? std::clamp(RoundSmall(middle), first, last) : RoundSmall(middle));
  }
  for (long long grain : {1000LL, 100LL, 10LL, 5LL}) {
    const double g = static_cast<double>(grain);
    if (InsideGrain(lo, hi, g)) continue;
    const double q = middle / g;
    const double n = std::round(q) * g;
    if (n >= lo - 1e-9 && n <= hi + 1e-9) return static_cast<long long>(n);
    const double below = std::floor(q) * g;
    const double above = std::ceil(q) * g;
    if (below >= lo - 1e-9) return static_cast<long long>(below);
    if (above <= hi + 1e-9) return static_cast<long long>(above);
  }
  const double first = std::ceil(lo - 1e-9), last = std::floor(hi + 1e-9);
  return std::llround(first <= last ? std::clamp(std::round(middle), first, last) : middle);
}

void PdfPageEngine::WriteString(const HeldString& s, ContentBuffer& out, TextPlace& at) const {
  const double size = s.size;
  const double t = tolerance_;
  PdfFont& font = *s.font;
  if (s.fresh) {
    at.rise = 0;
    at.spacing = 0;
  }
  // Each glyph's advance with the spacing between glyphs (device pixels).
  const double extra = s.spacing != 0 && s.fontSize > 0 ? s.spacing * size / s.fontSize : 0;
  // The glyphs and their fonts' advances, read here once: the bytes the
  // string writes could be any of them to the compiler, which would read
  // them again after each.
  const HeldGlyph* const glyphs = heldGlyphs_.data();
  const PdfFont::Form* const form = s.form;
  const double* const decided = font.width.data();
  const std::size_t decidedCount = font.width.size();
  auto width = [&](quint32 glyph) {
    if (form) return font.SpreadWidth(*form, glyph);
    if (glyph < decidedCount && !std::isnan(decided[glyph])) return decided[glyph];
    return static_cast<double>(font.DesignWidth(glyph));
  };
  auto fontText = [&](int scale) {
    std::string text = FontResource(font, s.narrow, scale);
    text += ' ';
    AppendNumber(text, s.fontSize);
    text += " Tf\n";
    return text;
  };
  auto selectFont = [&](int scale) { out.Put(fontText(scale)); };
  if (s.scale > 0) selectFont(s.scale);
  auto rise = [&](double r) {
    if (std::abs(r - at.rise) < 1e-9) return;
    out.PutNumber(r);
    out.Put(" Ts\n");
    at.rise = r;
  };
  // Only an upright string of the font's own advances ends after a blank
  // (a glyph of no place of its own).
  const bool mayEnd = s.upright && s.scale == 0 && s.blanks;
  for (std::size_t first = s.first; first < s.end;) {
    if (s.spacing != at.spacing) {
      out.PutNumber(s.spacing);
      out.Put(" Tc\n");
      at.spacing = s.spacing;
    }
    // The glyphs up to a blank after an open advance, or all.
    std::size_t last = mayEnd ? first : s.end;
    while (last < s.end && !(std::isnan(glyphs[last].x) && EndsAfter(s, last))) ++last;
    if (last < s.end) ++last;
    const bool fromPen = first == s.first && s.follows && std::isfinite(at.pen);
    const bool moves = first == s.first ? s.moves : true;
    double pen = fromPen ? at.pen : s.upright ? NAN : glyphs[first].x;
    if (fromPen) {
      rise(at.lineY - s.y);
      out.Put('[');
    }
    bool open = false;  // a string of glyphs in the array
    for (std::size_t i = first; i < last;) {
      const bool start = i == first && !fromPen;
      // Places the pen may take: on a tenth of a pixel at the start,
      // else a whole thousandth of an em from where it is.
      // Places that span a whole step or more hold one: most do.
      auto holdsWhole = [](double a, double b) { return b - a >= 1 || std::ceil(a) <= std::floor(b); };
      auto serves = [&](double lo, double hi) {
        if (start && !s.upright) return lo <= pen && pen <= hi;
        if (start) return holdsWhole(lo * 10 - 1e-9, hi * 10 + 1e-9);
        return holdsWhole((pen - hi) * 1000 / size - 1e-9, (pen - lo) * 1000 / size + 1e-9);
      };
      // How far from glyph i one place of the pen serves. The steps
      // from glyph to glyph worked out here are kept for the pen's walk
      // over the same glyphs below (the first kSteps of them). A glyph
      // that ends close before a blank ends its run (below): the run goes
      // no further than the first such glyph from i.
      double lo = -HUGE_VAL, hi = HUGE_VAL, advanced = 0;
      constexpr std::size_t kSteps = 64;
      double steps[kSteps];
      if (at.nextShortened < i) {
        const auto next = shortened_.lower_bound(i);
        at.nextShortened = next != shortened_.end() ? next->first : SIZE_MAX;
      }
      const std::size_t shortAt = at.nextShortened < last ? at.nextShortened : last;
      const std::size_t runEnd = shortAt < last ? shortAt + 1 : last;
      // A span of places this much wider than a step holds a whole one
      // (serves, by its first test) whatever the rounding of its ends: a
      // span measured without a division each. None for a string that
      // starts at its own matrix (serves: the pen's place itself).
      const double wholeSpan = !start ? size / 1000 * (1 + 1e-4) : s.upright ? 0.1 * (1 + 1e-4) : NAN;
      bool broke = false;
      std::size_t j = i;
      for (; j < runEnd; ++j) {
        if (j > i) {
          const double step = width(glyphs[j - 1].glyph) * size / 1000 + extra;
          if (j - i <= kSteps) steps[j - i - 1] = step;
          advanced += step;
        }
        const double x = glyphs[j].x;
        if (std::isnan(x)) continue;
        const double l = std::max(lo, x - t - advanced);
        const double h = std::min(hi, x + t - advanced);
        if (l > h || !(h - l >= wholeSpan || serves(l, h))) {
          broke = true;
          break;
        }
        lo = l;
        hi = h;
      }
      // The steps kept: one for each glyph past i looked at.
      const std::size_t stepsKnown = std::min(broke ? j - i : j - i - 1, kSteps);
      if (j == i) {
        // A glyph no place serves (an em of thousands of pixels): the
        // nearest.
        lo = hi = glyphs[i].x;
        ++j;
      }
      double place = pen;
      if (start && s.upright) {
        // A whole pixel where one serves, else a tenth.
        const double middle = (lo + hi) / 2;
        const double whole = std::round(middle);
        const long long tenths = whole >= lo && whole <= hi ? std::llround(whole * 10) : std::llround(middle * 10);
        rise(0);
        if (moves) {
          out.PutTenths(tenths - at.lineX);
          out.Put(' ');
          out.PutNumber(at.lineY - s.y);
          out.Put(" Td[");
        } else {
          out.Put("1 0 ");
          out.PutNumber(s.slant);
          out.Put(" -1 ");
          out.PutTenths(tenths);
          out.Put(' ');
          out.PutNumber(s.y);
          out.Put(" Tm[");
        }
        at.lineX = tenths;
        at.lineY = s.y;
        place = static_cast<double>(tenths) / 10;
      } else if (start) {
        rise(0);
        out.Put(s.matrix);
        out.Put('[');
      } else if (!(lo <= pen && pen <= hi)) {
        const long long n = Roundest((pen - hi) * 1000 / size, (pen - lo) * 1000 / size);
        if (open) out.Put(')');
        open = false;
        out.PutInt(n);
        place = pen - static_cast<double>(n) * size / 1000;
      }
      pen = place;
      const bool shortLast = j - 1 == shortAt;
      const std::size_t plainEnd = shortLast ? j - 1 : j;
      if (plainEnd > i) {
        if (!open) out.Put('(');
        open = true;
        // The steps kept, then those worked out again.
        const std::size_t keptEnd = i + stepsKnown;
        auto stepOf = [&](std::size_t k) {
          return k < keptEnd ? steps[k - i] : width(glyphs[k].glyph) * size / 1000 + extra;
        };
        // Room for the glyphs' bytes a part at a time.
        constexpr std::size_t kPart = ContentBuffer::kRoom / kGlyphBytes;
        // The compact codes given already, read here (a code given anew
        // may move them).
        const std::uint32_t* compactOf = font.compactOf.data();
        std::size_t compactCount = font.compactOf.size();
        for (std::size_t k = i; k < plainEnd;) {
          const std::size_t stop = std::min(plainEnd, k + kPart);
          char* to = out.Room(kPart * kGlyphBytes);
          if (s.narrow) {
            for (; k < stop; ++k) {
              to = PutEscaped(to, static_cast<unsigned char>(glyphs[k].glyph & 0xFF));
              pen += stepOf(k);
            }
          } else {
            for (; k < stop; ++k) {
              const quint32 glyph = glyphs[k].glyph;
              std::uint32_t compact;
              if (glyph < compactCount && compactOf[glyph] != 0) {
                compact = compactOf[glyph] - 1;
              } else {
                compact = font.Compact(glyph);
                compactOf = font.compactOf.data();
                compactCount = font.compactOf.size();
              }
              to = PutCompact(to, compact);
              pen += stepOf(k);
            }
          }
          out.Advance(to);
        }
      }
      if (shortLast) {
        // The run's last glyph in the form that ends it a blank's width
        // before the word after the blank; the pen is placed anew there.
        const quint32 glyph = glyphs[j - 1].glyph;
        const int scale = shortened_.at(j - 1);
        if (open) out.Put(')');
        open = false;
        if (out.EndsWith('[')) out.PopBack();
        else out.Put("]TJ\n");
        // The string's own form, chosen just before, gives way to it.
        const std::string own = fontText(s.scale);
        std::string& written = out.Flushed();
        if (written.ends_with(own)) written.resize(written.size() - own.size());
        selectFont(scale);
        out.Put("[(");
        out.Advance(WriteGlyph(out.Room(kGlyphBytes), font, glyph, s.narrow));
        out.Put(")]TJ\n");
        selectFont(s.scale);
        out.Put('[');
        pen += font.SpreadWidth(font.spreadForms.at({scale, s.narrow}), glyph) * size / 1000 + extra;
      }
      i = j;
    }
    if (open) out.Put(")]TJ\n");
    else if (out.EndsWith('[')) out.PopBack();
    else out.Put("]TJ\n");
    // Where the pen stands after the string, where the last glyph's
    // advance is the file's.
    const quint32 lastGlyph = glyphs[last - 1].glyph;
    at.pen = s.upright && (s.scale > 0 || lastGlyph >= decidedCount || !std::isnan(decided[lastGlyph])) ? pen : NAN;
    first = last;
  }
  if (s.scale > 0) {
    // Back to the font itself, from the string's form where the last glyph
    // left it chosen.
    const std::string own = fontText(s.scale);
    std::string& written = out.Flushed();
    if (written.ends_with(own)) written.resize(written.size() - own.size());
    selectFont(0);
  }
}

void PdfPageEngine::ShowGlyphs(const QRawFont& raw, const quint32* glyphs, const QPointF* positions,
                               const QChar* characters, int count, const QFont& asked) {
  if (count <= 0) return;
  if (shapesOnly_) {
    Outlines(raw, glyphs, positions, count);
    return;
  }
  ShowFaceGlyphs(document_.fonts.FontOf(raw), raw, glyphs, positions, characters, count, asked);
}

void PdfPageEngine::ShowFaceGlyphs(PdfFont& face, const QRawFont& raw, const quint32* glyphs, const QPointF* positions,
                                   const QChar* characters, int count, const QFont& asked) {
  bool numbered = !face.outlines;
  for (int k = 0; k < count && numbered; ++k) numbered = glyphs[k] != 0;
  if (numbered) {
    ShowCodes(face, raw, glyphs, glyphs, positions, characters, count, asked);
    return;
  }
  std::vector<quint32> codes(static_cast<std::size_t>(count));
  std::vector<PdfFont*> fonts(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const auto [font, code] =
        document_.fonts.CodeOf(face, glyphs[k], characters ? characters[k].unicode() : char16_t{0});
    fonts[static_cast<std::size_t>(k)] = font;
    codes[static_cast<std::size_t>(k)] = code;
  }
  for (int start = 0; start < count;) {
    int end = start + 1;
    while (end < count && fonts[static_cast<std::size_t>(end)] == fonts[static_cast<std::size_t>(start)]) ++end;
    ShowCodes(*fonts[static_cast<std::size_t>(start)], raw, codes.data() + start, glyphs + start, positions + start,
              characters ? characters + start : nullptr, end - start, asked);
    start = end;
  }
}

void PdfPageEngine::TakeContextClip(const std::optional<QRegion>& clip) {
  if (!clip) {
    if (clipEnabled_) {
      clipEnabled_ = false;
      ++clipId_;
    }
    return;
  }
  if (clipEnabled_ && clipIsRegion_ && clipRegion_ == *clip &&
      (clipOn_ || clipRegion_.boundingRect().contains(pageRect_)))
    return;
  // As SetClip(Qt::ReplaceClip, *clip) sets it on the page's own axes (a
  // run has no transform), the region as it is, and its box taken now
  // for ClipHolds: each line's runs come under a clip of their own.
  clipEnabled_ = true;
  clipId_ += 2;
  clipIsRegion_ = true;
  clipRegion_ = *clip;
  if (!clipPath_.isEmpty()) clipPath_ = QPainterPath();
  const QRect box = clipRegion_.boundingRect();
  const bool oneBox = clipRegion_.rectCount() == 1;
  // A clip that holds the whole page cuts nothing.
  clipOn_ = !(oneBox && box.contains(pageRect_));
  clipBoxId_ = clipId_;
  clipIsBox_ = oneBox && !box.isNull();
  TakeClipBox(box);
}

void PdfPageEngine::ShowCodes(PdfFont& font, const QRawFont& raw, const quint32* codes, const quint32* glyphs,
                              const QPointF* positions, const QChar* characters, int count, const QFont& asked) {
  // The run's face where the device context shows it (its raw font is
  // `raw`): its measures asked once.
  const FaceGlyphs* const known = runFace_;
  const double pixels = known ? known->pixels : raw.pixelSize();
  if (pixels <= 0) return;
  const int stretch = asked.stretch();
  const int scaleX = stretch > 0 && stretch != 100 ? std::clamp(stretch, 1, 4000) : 100;
  const bool boldAsked = asked.weight() >= QFont::DemiBold && font.faceWeight < 600;
  const bool italicAsked = asked.italic() && !font.faceItalic;
  if ((font.emboldened < 0 && boldAsked) || (font.obliqued < 0 && italicAsked))
    Synthesized(font, raw, asked, glyphs, count);
  const bool syntheticBold = boldAsked && font.emboldened > 0;
  const bool syntheticItalic = italicAsked && font.obliqued > 0;
  const double boldStroke = boldStroke_ > 0 ? boldStroke_ : syntheticBold ? pixels / 24.0 : 0;
  // Across, the glyphs' em is this wide.
  const double size = pixels * scaleX / 100.0;
  // Pure moves go into the positions; other transforms into the text
  // matrix.
  const bool plain = transformType_ <= QTransform::TxTranslate && !syntheticItalic;
  // The slant of synthetic italics, in glyph space.
  const double shear = syntheticItalic ? 0.2126 : 0;
  const QPointF shift = plain ? QPointF(transform_.dx(), transform_.dy()) : QPointF();
  // Glyphs slanted on their baseline (slanted characters, a slant across
  // only) stand on the page's axes as upright ones do, their places moved
  // by the slant at their baseline: they keep their line's baseline and
  // their places on it, slanted by their text matrix.
  const bool slanted = !plain && transform_.m11() == 1 && transform_.m12() == 0 && transform_.m22() == 1 &&
                       std::abs(transform_.m21()) < 1;
  const double slant = slanted ? shear - transform_.m21() : 0;
  auto shiftAt = [&](double baseline) {
    return slanted ? QPointF(transform_.m21() * baseline + transform_.dx(), transform_.dy()) : shift;
  };
  // A run the device context shows is on one baseline, its extent across
  // known.
  const bool oneLine = runExtentSet_;
  if (!ClipSettled()) {
    double left = positions[0].x(), right = left, top = positions[0].y(), bottom = top;
    if (oneLine) {
      left = runLeft_;
      right = runRight_;
    } else {
      for (int k = 1; k < count; ++k) {
        left = std::min(left, positions[k].x());
        right = std::max(right, positions[k].x());
        top = std::min(top, positions[k].y());
        bottom = std::max(bottom, positions[k].y());
      }
    }
    // The glyphs' cells: what a clip around the text's line holds.
    // Lines switch between two faces run after run.
    double faceAscent = 0;
    double faceDescent = 0;
    if (known) {
      faceAscent = known->ascent;
      faceDescent = known->descent;
    } else {
      if (!(raw == faceMetrics_[0].raw)) {
        std::swap(faceMetrics_[0], faceMetrics_[1]);
        if (!(raw == faceMetrics_[0].raw)) faceMetrics_[0] = {raw, raw.ascent(), raw.descent()};
      }
      faceAscent = faceMetrics_[0].ascent;
      faceDescent = faceMetrics_[0].descent;
    }
    const double ascent = std::max(faceAscent, pixels * 0.5);
    const double descent = std::max(faceDescent, 0.0);
    QRectF bounds(left, top - ascent, right - left + size, bottom - top + ascent + descent);
    bounds = plain ? bounds.translated(shift) : transform_.mapRect(bounds);
    if (!ClipBoxHolds(bounds)) PrepareClip(bounds);
  }
  const QRgb ink = TextInk();
  const bool invisible = qAlpha(ink) == 0;
  // Unseen characters no glyph of the face shows (glyph 0 under codes of
  // their own) are filled without ink rather than left unpainted, which
  // some readers take for no text at all.
  bool inkless = false;
  if (invisible)
    for (int k = 0; k < count && !font.outlines && !inkless; ++k) inkless = font.GlyphOf(codes[k]) == 0;
  BeginText();
  if (inkless) UnseenFill();
  else if (!invisible) FillColor(ink);
  const int render = invisible ? (inkless ? 0 : 3) : boldStroke > 0 ? 2 : 0;
  if (render == 2) {
    StrokeColor(ink);
    LineWidth(boldStroke);
  }
  if (render != render_) {
    CloseTJ();
    render_ = render;
    AppendInt(content_, render);
    content_ += " Tr\n";
  }
  // Glyphs all below 256 (and the blank) go one byte a glyph: a run the
  // device context shows (its codes its glyphs) says so by its glyphs
  // or'ed together.
  bool narrow = font.space < 256;
  if (oneLine) {
    narrow = narrow && runGlyphBits_ < 256;
  } else {
    for (int k = 0; k < count && narrow; ++k) narrow = codes[k] < 256;
  }
  const bool selects = &font != font_ || pixels != fontSize_ || narrow != fontNarrow_;
  int scaleSelected = 0;  // a scale written with the font's selection
  if (scaleX != scaleX_) {
    CloseTJ();
    scaleX_ = scaleX;
    // Written at each change of face on a line of faces of two widths:
    // with the face's selection, else straight, in one piece.
    if (selects) {
      scaleSelected = scaleX;
    } else {
      char text[16];
      char* end = std::to_chars(text, text + 11, scaleX).ptr;
      std::memcpy(end, " Tz\n", 4);
      content_.append(text, static_cast<std::size_t>(end + 4 - text));
    }
  }
  if (selects) {
    CloseTJ();
    font_ = &font;
    fontSize_ = pixels;
    fontNarrow_ = narrow;
    SelectFont(font, narrow, pixels, scaleSelected);
  }
  for (int start = 0; start < count;) {
    // A stretch on one baseline.
    int end = oneLine ? count : start + 1;
    while (end < count && positions[end].y() == positions[start].y()) ++end;
    const QPointF stretchShift = shiftAt(positions[start].y());
    const QPointF at = positions[start] + stretchShift;
    // The same line further on goes on in the same string; room for a
    // blank or more beyond the last glyph's own advance is a blank of the
    // text, written as the blank's glyph after it. In a string whose
    // glyphs stand closer than their advances (a line squeezed into its
    // width) the blank is squeezed as much.
    const bool continues =
        tjOpen_ && plain && lineMatrixPlain_ && std::abs(at.y() - baseY_) < 0.01 && at.x() > lastGlyphX_ + tolerance_;
    bool stepsFromLast = continues;
    int from = start;  // the first glyph held at its place
    if (continues) {
      const double design = font.DesignWidth(lastGlyph_) * size / 1000.0;
      const double squeeze = SqueezeBefore(size);
      const double blank = squeeze < 1 ? 0.12 : 0.24;
      if (at.x() - lastGlyphX_ >= (design + size * blank) * squeeze && font.space != 0) {
        font.Use(font.space, u' ');
        HoldBlank(font, font.space);
        stepsFromLast = false;
      }
    } else {
      // A string on about the same baseline further on goes on from the
      // last one's end.
      const bool follows = plain && inText_ && lineMatrixPlain_ && !held_.empty() && std::abs(at.y() - baseY_) < size &&
                           at.x() > lastGlyphX_;
      // Room for a blank or more between a string and the last one on the
      // same line is a blank of the text, written as a blank's glyph, as
      // the line's blanks are: between a string of another face that goes
      // on from the last (a Latin word after a Chinese character or a
      // dash), or before one of a text object of its own (drawn with a
      // clip of its own, say). Some readers judge a gap with no blank by
      // the characters before it and take one narrower than half of them
      // for no blank at all: a Latin half-width blank after a Chinese
      // character is just that wide. Of the two faces' blanks the wider
      // that the room holds goes there, so that no room is left over that
      // would read as a second blank.
      bool blankBefore = false;
      bool blankAfterLast = false;
      // A string of one glyph measured no squeeze of its own: the step to
      // this string from it measures its line's, where this one stands on
      // the steps of that glyph's size (a super- or subscript after it, or
      // the unseen text of one in the glyph's own font at its size).
      const bool unseenAlike = render_ == 3 && !lastUnseen_ && &font == lastFont_ && size == lastSize_;
      if (plain && lastPlain_ && lastFont_ && stringOwn_ == 0 && (size < 0.75 * lastSize_ || unseenAlike) &&
          std::abs(at.y() - baseY_) < lastSize_ && at.x() > lastGlyphX_) {
        const double own = lastFont_->DesignWidth(lastGlyph_) * lastSize_ / 1000.0;
        const double squeeze = own > 0 ? (at.x() - lastGlyphX_) / own : 1.0;
        if (squeeze < 0.85) {
          lineSqueeze_ = {squeeze, lastSize_, baseY_};
          if (!held_.empty()) held_.back().lineSqueeze = squeeze;
        }
      }
      // The squeeze before this string, as the last string left it: asked
      // once (nothing below changes it until the string opens).
      double squeezeBefore = -1;
      auto squeezeAsked = [&] {
        if (squeezeBefore < 0) squeezeBefore = SqueezeBefore(size);
        return squeezeBefore;
      };
      if (plain && lastPlain_ && lastFont_ &&
          (follows || std::abs(at.y() - baseY_) < (lineMatrixPlain_ ? 0.01 : 0.5 * size)) &&
          at.x() > lastGlyphX_ + tolerance_) {
        // A glyph much smaller than the text after it (a super- or
        // subscript, which stands on the step of its line's size) is
        // measured at that text's size.
        const double design =
            lastFont_->DesignWidth(lastGlyph_) * (lastSize_ < 0.75 * size ? size : lastSize_) / 1000.0;
        // A blank beside a super- or subscript is one of its line's size.
        // In a squeezed line a step to or from a script's unseen text
        // stands off by as much as a tenth of a millimetre more than its
        // squeezed blank: it holds a blank only at half the line's blank
        // and more.
        const double squeeze = squeezeAsked();
        const bool unseenStep = render_ == 3 || lastUnseen_;
        const double blank = squeeze < 1 && !unseenStep ? 0.12 : 0.24;
        if (at.x() - lastGlyphX_ >= (design + std::max(size, lastSize_) * blank) * squeeze) {
          const double room = at.x() - lastGlyphX_ - design;
          const double before = lastFont_->space != 0 ? lastFont_->Width(lastFont_->space) * lastSize_ / 1000.0 : 0;
          const double own = font.space != 0 ? font.Width(font.space) * size / 1000.0 : 0;
          blankAfterLast = follows && before > own && before <= room + tolerance_;
          blankBefore = own > 0;
        }
      }
      // An unseen string that begins with a blank (the text's blank before
      // a table's rule) holds it as a blank between words rather than at a
      // place of its own: its cell may be narrower than the blank.
      if (invisible && plain && end - start > 1 && font.space != 0 && codes[start] == font.space) {
        from = start + 1;
        blankBefore = true;
      }
      CloseTJ();
      if (blankAfterLast && held_.back().font == lastFont_ && held_.back().end == heldGlyphs_.size()) {
        held_.back().font->Use(lastFont_->space, u' ');
        HoldBlank(*held_.back().font, lastFont_->space);
        held_.back().end = heldGlyphs_.size();
        blankBefore = false;
      }
      const bool ownMatrix = !plain && !slanted;
      // The same row of the layout's cells, where one is known; a Latin
      // face's baseline may stand a little off a Chinese one's in it.
      const TextCell& lastCell = held_.empty() ? cell_ : held_.back().cell;
      const bool sameRow = !std::isnan(cell_.top) && cell_.top == lastCell.top && cell_.height == lastCell.height;
      // Not in a line squeezed into its width, whose squeezed blanks are
      // no wider than a letter's room in its cell.
      const bool after = plain && !follows && lastPlain_ && lastFont_ && !held_.empty() && size < 1.5 * lastSize_ &&
                         lastSize_ < 1.5 * size && at.x() > lastGlyphX_ &&
                         std::abs(at.y() - baseY_) < (sameRow ? 0.25 * std::max(size, lastSize_) : 0.01) &&
                         squeezeAsked() >= 0.99;
      OpenString(font, size, pixels, plain || slanted, at.y(), follows);
      // A string of a text matrix of its own (a rare one) is given it in
      // its place: the others make no string for it.
      if (ownMatrix) {
        std::string& matrix = held_.back().matrix;
        const QTransform& t = transform_;
        const QPointF origin = t.map(at);
        AppendNumbers(matrix,
                      {t.m11(), t.m12(), shear * t.m11() - t.m21(), shear * t.m12() - t.m22(), origin.x(), origin.y()});
        matrix += " Tm";
      }
      held_.back().after = after;
      held_.back().lineSqueeze = SqueezeBefore(size);
      held_.back().unseen = invisible;
      held_.back().slant = slant;
      if (slanted) held_.back().moves = false;
      lineMatrixPlain_ = plain;
      lastPlain_ = plain || slanted;
      baseY_ = at.y();
      if (blankBefore) {
        font.Use(font.space, u' ');
        HoldBlank(font, font.space);
      }
    }
    // A glyph of no place (none, but it would be held so); the device
    // context places each glyph of its runs.
    bool placeless = false;
    if (!oneLine)
      for (int k = from; k < end && !placeless; ++k) placeless = std::isnan(positions[k].x() + stretchShift.x());
    // The stretch's glyphs one after another, the last one and the
    // string's measures kept at hand until the stretch's end, and so the
    // font's tables (as PdfFont::Use, DesignWidth and Decided read them)
    // and the held glyphs' room: a line's runs are a few glyphs each.
    quint32 lastGlyph = lastGlyph_;
    double lastX = lastGlyphX_;
    double steps = stringSteps_;
    double own = stringOwn_;
    const std::size_t usedCount = font.used.size();
    const std::vector<bool>::iterator used = font.used.begin();
    char16_t* const shows = font.unicode.data();
    const int* const design = font.designWidth.data();
    const quint32 designCount =
        font.outlines ? 0 : static_cast<quint32>(std::min<std::size_t>(font.designWidth.size(), font.glyphCount));
    const double* const width = font.width.data();
    const std::size_t widthCount = font.width.size();
    const std::size_t heldAt = heldGlyphs_.size();
    const int taken = std::max(0, end - from);
    heldGlyphs_.resize(heldAt + static_cast<std::size_t>(taken));
    HeldGlyph* const held = heldGlyphs_.data() + heldAt;
    const quint32* const takenCodes = codes + from;
    const QPointF* const takenPositions = positions + from;
    const QChar* const takenCharacters = characters ? characters + from : nullptr;
    const double shiftX = stretchShift.x();
    // Glyph `j` of those taken; `step`: the step to it from the glyph
    // before it is measured (every glyph's but the first's, whose step
    // counts only when it goes on from the last string's glyph).
    const auto take = [&](int j, bool step) {
      const quint32 glyph = takenCodes[j];
      if (glyph < usedCount) {
        used[glyph] = true;
        const char16_t character = takenCharacters ? takenCharacters[j].unicode() : u'\0';
        if (character != 0 && shows[glyph] == 0 && glyph != 0) shows[glyph] = character;
      }
      const double x = takenPositions[j].x() + shiftX;
      if (step) {
        steps += x - lastX;
        const int lastWidth = lastGlyph < designCount ? design[lastGlyph] : font.OtherDesignWidth(lastGlyph);
        own += lastWidth * size / 1000.0;
      }
      lastGlyph = glyph;
      lastX = x;
      if (glyph < widthCount && std::isnan(width[glyph])) undecidedHeld_.push_back(heldAt + static_cast<std::size_t>(j));
      held[j].glyph = glyph;
      held[j].x = x;
    };
    if (taken > 0) {
      take(0, stepsFromLast);
      for (int j = 1; j < taken; ++j) take(j, true);
    }
    stringSteps_ = steps;
    stringOwn_ = own;
    if (from < end) {
      lastGlyph_ = lastGlyph;
      lastGlyphX_ = lastX;
      lastFont_ = &font;
      lastSize_ = size;
      lastUnseen_ = render_ == 3;
    }
    if (placeless) held_.back().blanks = true;
    if (!plain) CloseTJ();
    start = end;
  }
}

void PdfPageEngine::Synthesized(PdfFont& font, const QRawFont& raw, const QFont& asked, const quint32* glyphs,
                                int count) {
  QFont own(raw.familyName());
  own.setPixelSize(static_cast<int>(std::lround(raw.pixelSize())));
  own.setStretch(asked.stretch());
  const QRawFont plain = QRawFont::fromFont(own);
  int bold = 0, italic = 0;
  if (plain.isValid() && plain.familyName() == raw.familyName() && plain.pixelSize() == raw.pixelSize()) {
    for (int k = 0; k < count; ++k) {
      const QRectF a = raw.pathForGlyph(glyphs[k]).boundingRect();
      const QRectF b = plain.pathForGlyph(glyphs[k]).boundingRect();
      if (a.isEmpty() || b.isEmpty()) continue;
      const double grain = std::max(1.0, raw.pixelSize() / 100.0);
      bold = a.height() > b.height() + grain ? 1 : 0;
      italic = a.right() > b.right() + grain && a.height() <= b.height() + grain ? 1 : 0;
      if (bold) italic = a.width() - b.width() > (a.height() - b.height()) + 2 * grain ? 1 : 0;
      break;
    }
  }
  if (asked.weight() >= QFont::DemiBold) font.emboldened = bold;
  if (asked.italic()) font.obliqued = italic;
}

void PdfPageEngine::Outlines(const QRawFont& raw, const quint32* glyphs, const QPointF* positions, int count) {
  if (pen_.style() == Qt::NoPen || pen_.color().alpha() == 0 || count <= 0) return;
  FaceGlyphs& face = GlyphsOf(raw);
  for (int k = 0; k < count; ++k) {
    auto known = face.forms.find(glyphs[k]);
    if (known == face.forms.end()) known = face.forms.emplace(glyphs[k], GlyphForm(raw.pathForGlyph(glyphs[k]))).first;
    const GlyphDrawing& drawing = known->second;
    if (drawing.form == 0) continue;  // a glyph of no ink (a blank)
    const QTransform m = QTransform::fromTranslate(positions[k].x(), positions[k].y()) * transform_;
    EndText();
    PrepareClip(m.mapRect(drawing.box));
    FillColor(pen_.color());
    formsUsed_.insert(drawing.form);
    content_ += "q ";
    AppendNumbers(content_, {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()});
    content_ += " cm/G";
    AppendInt(content_, drawing.form);
    content_ += " Do Q\n";
  }
}

PdfPageEngine::GlyphDrawing PdfPageEngine::GlyphForm(const QPainterPath& path) {
  if (path.isEmpty()) return {};
  std::string content;
  WritePath(content, path, QTransform());
  content += path.fillRule() == Qt::OddEvenFill ? "f*\n" : "f\n";
  // The drawings of many shapes (a long text of Chinese scripts) are kept
  // by their faces' glyphs alone.
  constexpr std::size_t kShapes = 4096;
  if (glyphForms_.size() >= kShapes) glyphForms_.clear();
  GlyphDrawing& drawing = glyphForms_[content];
  if (drawing.form == 0) {
    drawing.box = path.boundingRect();
    std::string dictionary = "/Type/XObject/Subtype/Form/BBox[";
    AppendNumbers(dictionary, {std::floor(drawing.box.left()) - 1, std::floor(drawing.box.top()) - 1,
                               std::ceil(drawing.box.right()) + 1, std::ceil(drawing.box.bottom()) + 1});
    dictionary += ']';
    drawing.form = document_.file.Reserve();
    document_.file.Stream(drawing.form, dictionary, content);
  }
  return drawing;
}

void PdfPageEngine::TextItem(const QPointF& p, const QTextItem& item) {
  const QString text = item.text();
  if (text.isEmpty()) return;
  const QFont font = item.font();
  QTextLayout layout(text, font, paintDevice());
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (!line.isValid()) {
    layout.endLayout();
    return;
  }
  line.setLineWidth(1e7);
  layout.endLayout();
  const QPointF origin = p - QPointF(0, line.ascent());
  QRawFont face;
  std::vector<quint32> glyphs;
  std::vector<QPointF> positions;
  QString characters;
  auto flush = [&] {
    if (!glyphs.empty())
      ShowGlyphs(face, glyphs.data(), positions.data(), characters.constData(), static_cast<int>(glyphs.size()), font);
    glyphs.clear();
    positions.clear();
    characters.clear();
  };
  for (qsizetype k = 0; k < text.size(); ++k) {
    bool first = true;
    for (const QGlyphRun& run : layout.glyphRuns(static_cast<int>(k), 1)) {
      const QList<quint32> indexes = run.glyphIndexes();
      const QList<QPointF> places = run.positions();
      if (!(run.rawFont() == face)) {
        flush();
        face = run.rawFont();
      }
      for (qsizetype g = 0; g < indexes.size() && g < places.size(); ++g) {
        glyphs.push_back(indexes[g]);
        positions.push_back(origin + places[g]);
        characters.append(first ? text[k] : QChar());
        first = false;
      }
    }
  }
  flush();
}

}  // namespace platform::pdf
