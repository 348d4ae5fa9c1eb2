// Where the program is drawing right now, consulted by everything that draws:
// the line engine, the drawing context, the zigzag line and the paper colour.
// The document sets it when output to a preview or a printer begins and puts
// it back to the screen when it ends.
#pragma once

namespace textcore {

enum OutputTargetKind {
  kOutputScreen = 0,
  kOutputPreview = 1,  // print preview
  kOutputPrinter = 2,
  kOutputPagePreview = 3,  // a page preview drawn into another window
};

// The current drawing target (one of OutputTargetKind).
inline int OutputTarget = kOutputScreen;

// The printer's resolution in dots per inch (the larger of its horizontal and
// vertical resolution); valid while printing. Line widths grow by
// PrinterResolution / 180 when the target is the printer.
inline int PrinterResolution = 0;

// Sets the target for the time of an output and puts the screen back.
class ScopedOutputTarget {
 public:
  explicit ScopedOutputTarget(int target) : previous_(OutputTarget) { OutputTarget = target; }
  ~ScopedOutputTarget() { OutputTarget = previous_; }
  ScopedOutputTarget(const ScopedOutputTarget&) = delete;
  ScopedOutputTarget& operator=(const ScopedOutputTarget&) = delete;

 private:
  int previous_;
};

}  // namespace textcore
