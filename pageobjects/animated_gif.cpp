#include "pageobjects/animated_gif.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "platform/picture.h"

namespace pageview {

using platform::Bitmap;
using platform::Rect;

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxCodeWidth = 12;
constexpr std::uint32_t kWhitePixel = 0x00FFFFFF;

// Codes taken least significant bit first from an image's data: the
// sub-blocks that start at `first` in the file's blocks, up to their
// terminator.
class CodeReader {
 public:
  CodeReader(const std::vector<std::uint8_t>& blocks, std::size_t first) : blocks_(blocks), at_(first) {}
  // False when the data holds no more whole code.
  bool Read(int width, int& code) {
    while (bits_ < width) {
      if (left_ == 0) {
        if (at_ >= blocks_.size() || blocks_[at_] == 0) return false;
        left_ = blocks_[at_++];
      }
      if (at_ >= blocks_.size()) return false;
      buffer_ |= static_cast<std::uint32_t>(blocks_[at_++]) << bits_;
      --left_;
      bits_ += 8;
    }
    code = static_cast<int>(buffer_ & ((1u << width) - 1));
    buffer_ >>= width;
    bits_ -= width;
    return true;
  }

 private:
  const std::vector<std::uint8_t>& blocks_;
  std::size_t at_;
  std::size_t left_ = 0;  // bytes left in the sub-block
  std::uint32_t buffer_ = 0;
  int bits_ = 0;
};

// Puts the decoded indices in their rows: top to bottom, or in the four
// passes of an interlaced image (rows 0, 8, ...; 4, 12, ...; 2, 6, ...;
// 1, 3, ...). Only the pixels the canvas samples are kept, in the cells of
// the image's area on the canvas; the rest are counted and passed over.
class PixelWriter {
 public:
  PixelWriter(AnimatedGif::Image& image, const AnimatedGif::CanvasScale& scale, bool interlaced)
      : image_(image), scale_(scale), interlaced_(interlaced) {
    StartRow();
  }
  void Put(std::uint8_t index) {
    if (row_ >= image_.height) return;
    if (rowCell_ >= 0 && column_ == nextColumn_) {
      image_.indices[static_cast<std::size_t>(rowCell_) * static_cast<std::size_t>(image_.area.Width()) +
                     static_cast<std::size_t>(columnCell_ - image_.area.left)] = index;
      ++columnCell_;
      nextColumn_ = columnCell_ < image_.area.right ? scale_.ScreenX(columnCell_) - image_.left : -1;
    }
    if (++column_ < image_.width) return;
    column_ = 0;
    if (!interlaced_) {
      ++row_;
    } else {
      static constexpr int kStep[5] = {0, 8, 8, 4, 2};
      static constexpr int kStart[5] = {0, 0, 4, 2, 1};
      row_ += kStep[pass_];
      while (row_ >= image_.height && pass_ < 4) {
        ++pass_;
        row_ = kStart[pass_];
      }
    }
    StartRow();
  }
  bool Full() const { return row_ >= image_.height; }

 private:
  // Whether the canvas samples the row, and the first column it samples.
  void StartRow() {
    rowCell_ = -1;
    nextColumn_ = -1;
    if (row_ >= image_.height || image_.area.IsEmpty()) return;
    const int cell = scale_.CellY(image_.top + row_);
    if (cell < image_.area.top || cell >= image_.area.bottom) return;
    rowCell_ = cell - image_.area.top;
    columnCell_ = image_.area.left;
    nextColumn_ = scale_.ScreenX(columnCell_) - image_.left;
  }

  AnimatedGif::Image& image_;
  const AnimatedGif::CanvasScale& scale_;
  bool interlaced_;
  int column_ = 0, row_ = 0, pass_ = 1;
  int rowCell_ = -1, columnCell_ = 0, nextColumn_ = -1;
};

// What the players of the program hold, and of that the images they keep.
std::size_t g_heldBytes = 0;
std::size_t g_keptBytes = 0;
std::uint64_t g_workDone = 0;

}  // namespace

std::size_t AnimationBytesHeld() { return g_heldBytes; }
std::size_t AnimationKeptImageBytes() { return g_keptBytes; }
std::uint64_t AnimationWorkDone() { return g_workDone; }

// The image being decoded and the decoder's state between the slices of a
// step.
struct AnimatedGif::Decoding {
  Decoding(Image decoded, const std::vector<std::uint8_t>& blocks, std::size_t firstBlock, const CanvasScale& scale,
           bool interlaced, int minimumCodeSize)
      : image(std::move(decoded)),
        reader(blocks, firstBlock),
        writer(image, scale, interlaced),
        minimum(minimumCodeSize),
        clear(1 << minimumCodeSize),
        end(clear + 1),
        firstFree(clear + 2),
        width(minimumCodeSize + 1),
        next(firstFree),
        prefix(kTableSize, 0),
        suffix(kTableSize, 0) {
    for (int i = 0; i < clear; ++i) suffix[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    stack.reserve(kTableSize);
  }
  // What it holds that grows with the image (the code table is small and
  // fixed).
  std::size_t Bytes() const { return image.Bytes(); }

  std::size_t start = 0;  // the offset of the image's separator
  Image image;
  CodeReader reader;
  PixelWriter writer;
  const int minimum, clear, end, firstFree;
  int width, next, old = -1;
  // However large the image, it decodes at most this many pixels; the rest
  // of such an image keeps index 0, as if its data had ended there.
  std::int64_t left = kMaxStepPixels;
  std::vector<std::uint16_t> prefix;
  std::vector<std::uint8_t> suffix;
  std::vector<std::uint8_t> stack;
};

// The image being composed on the canvas between the slices of a step: the
// previous image's area put back first (its rows from `row`), then the
// image's own rows.
struct AnimatedGif::Composing {
  std::shared_ptr<const Image> image;
  std::size_t start = 0;  // the offset of the image's separator
  bool keep = false;      // decoded just now: kept once it is composed
  bool disposing = true;
  int row = 0;
};

AnimatedGif::AnimatedGif() = default;

AnimatedGif::~AnimatedGif() { Reset(); }

void AnimatedGif::Reset() {
  loaded_ = false;
  stopped_ = false;
  screenWidth_ = screenHeight_ = 0;
  globalTable_.clear();
  data_.clear();
  readPosition_ = 0;
  delay_ = 0;
  disposal_ = 0;
  transparent_ = false;
  transparentIndex_ = 0;
  previous_ = Rect{};
  previousDisposal_ = 0;
  saved_ = Bitmap();
  canvas_ = Bitmap();
  makingCanvas_ = false;
  building_ = {};
  composed_ = false;
  scale_ = CanvasScale{};
  shownAt_ = platform::Size{};
  decoding_.reset();
  composing_.reset();
  DropKept();
  m_lastStepTime = 0;
  Account();
}

int AnimatedGif::Load(std::span<const std::uint8_t> bytes) {
  Reset();
  constexpr std::size_t kHeader = 13;
  if (bytes.size() < kHeader + 1) return 0;
  if (std::memcmp(bytes.data(), "GIF87a", 6) != 0 && std::memcmp(bytes.data(), "GIF89a", 6) != 0) return 0;
  screenWidth_ = bytes[6] | (bytes[7] << 8);
  screenHeight_ = bytes[8] | (bytes[9] << 8);
  // A canvas larger than any picture the loader makes: no animation.
  if (static_cast<std::int64_t>(std::max(screenWidth_, 1)) * std::max(screenHeight_, 1) > platform::kMaxPicturePixels) {
    Reset();
    return 0;
  }
  const std::uint8_t packed = bytes[10];
  std::size_t start = kHeader;
  if (packed & 0x80) {
    const std::size_t entries = std::size_t{1} << ((packed & 7) + 1);
    if (bytes.size() <= kHeader + 3 * entries) {
      Reset();
      return 0;
    }
    globalTable_.assign(bytes.begin() + kHeader, bytes.begin() + static_cast<std::ptrdiff_t>(kHeader + 3 * entries));
    start += 3 * entries;
  }
  data_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
  readPosition_ = 0;
  loaded_ = true;
  return 1;
}

bool AnimatedGif::ReadByte(std::uint8_t& b) {
  if (readPosition_ >= data_.size()) return false;
  b = data_[readPosition_++];
  return true;
}

bool AnimatedGif::ReadWord(int& w) {
  std::uint8_t lo = 0, hi = 0;
  if (!ReadByte(lo) || !ReadByte(hi)) return false;
  w = lo | (hi << 8);
  return true;
}

bool AnimatedGif::SkipSubBlocks() {
  for (;;) {
    std::uint8_t length = 0;
    if (!ReadByte(length)) return false;
    if (length == 0) return true;
    if (data_.size() - readPosition_ < length) {
      readPosition_ = data_.size();
      return false;
    }
    readPosition_ += length;
  }
}

bool AnimatedGif::NextImage(std::size_t& at) {
  if (data_.empty()) return false;
  bool rewound = false;
  for (;;) {
    if (readPosition_ >= data_.size()) {
      readPosition_ = 0;
      return false;
    }
    std::uint8_t b = 0;
    at = readPosition_;
    ReadByte(b);
    switch (b) {
      case 0x2C: return true;
      case 0x3B:
      case 0x00:
        // The trailer: the animation starts again at the first block. A file
        // of nothing but trailers shows no image this step.
        readPosition_ = 0;
        if (rewound) return false;
        rewound = true;
        break;
      case 0x21: {
        std::uint8_t label = 0;
        if (!ReadByte(label)) return false;
        if (label == 0xF9) {
          std::uint8_t size = 0, packed = 0, index = 0;
          int delay = 0;
          if (!ReadByte(size) || !ReadByte(packed) || !ReadWord(delay) || !ReadByte(index)) return false;
          disposal_ = (packed >> 2) & 7;
          transparent_ = (packed & 1) != 0;
          delay_ = delay;
          transparentIndex_ = index;
          // The rest of the block, if it is longer than usual.
          if (size > 4) readPosition_ = std::min(data_.size(), readPosition_ + (size - 4u));
        }
        // Plain text, comment, application and unknown extensions: their
        // header and data are sub-blocks alike.
        if (!SkipSubBlocks()) return false;
        break;
      }
      default: return false;
    }
  }
}

bool AnimatedGif::BeginImage(std::size_t at, std::size_t byteLimit) {
  Image image;
  std::uint8_t packed = 0, minimum = 0;
  if (!ReadWord(image.left) || !ReadWord(image.top) || !ReadWord(image.width) || !ReadWord(image.height) ||
      !ReadByte(packed))
    return false;
  // An image larger than the logical screen it is drawn on is no image of
  // this picture: the animation stops here.
  if (image.width > std::max(screenWidth_, 1) || image.height > std::max(screenHeight_, 1)) {
    stopped_ = true;
    return false;
  }
  // The colour table of the image.
  image.colours.assign(256, 0);
  const std::uint8_t* table = globalTable_.data();
  std::size_t entries = globalTable_.size() / 3;
  std::vector<std::uint8_t> local;
  if (packed & 0x80) {
    entries = std::size_t{1} << ((packed & 7) + 1);
    if (data_.size() - readPosition_ < 3 * entries) {
      readPosition_ = data_.size();
      return false;
    }
    local.assign(data_.begin() + static_cast<std::ptrdiff_t>(readPosition_),
                 data_.begin() + static_cast<std::ptrdiff_t>(readPosition_ + 3 * entries));
    readPosition_ += 3 * entries;
    table = local.data();
  }
  for (std::size_t i = 0; i < entries && i < 256; ++i)
    image.colours[i] = (std::uint32_t{table[3 * i]} << 16) | (std::uint32_t{table[3 * i + 1]} << 8) | table[3 * i + 2];

  // The image's data: its sub-blocks, up to the terminator. Data that the
  // end of the file cuts short is no whole image.
  if (!ReadByte(minimum)) return false;
  const std::size_t firstBlock = readPosition_;
  if (!SkipSubBlocks()) return false;
  if (minimum < 1 || minimum > kMaxCodeWidth - 1 || image.width == 0 || image.height == 0) return false;

  // The cells of the canvas the image covers; the pixels between them are
  // decoded and passed over.
  const int right = std::min(image.left + image.width, screenWidth_);
  const int bottom = std::min(image.top + image.height, screenHeight_);
  image.area = right <= image.left || bottom <= image.top
                   ? Rect{}
                   : Rect{scale_.FirstCellX(image.left), scale_.FirstCellY(image.top), scale_.FirstCellX(right),
                          scale_.FirstCellY(bottom)};
  if (image.area.IsEmpty()) image.area = Rect{};
  const std::size_t cells =
      static_cast<std::size_t>(image.area.Width()) * static_cast<std::size_t>(image.area.Height());
  Reserve(cells + image.colours.capacity() * sizeof(std::uint32_t), byteLimit);
  image.indices.assign(cells, 0);
  decoding_ = std::make_unique<Decoding>(std::move(image), data_, firstBlock, scale_, (packed & 0x40) != 0, minimum);
  decoding_->start = at;
  return true;
}

bool AnimatedGif::DecodeSome(std::int64_t& work, bool& failed) {
  Decoding& d = *decoding_;
  failed = false;
  // The first index of a code's string, and the string put out.
  auto firstOf = [&d](int code) {
    while (code >= d.firstFree) code = d.prefix[static_cast<std::size_t>(code)];
    return d.suffix[static_cast<std::size_t>(code)];
  };
  auto emit = [&d, &work](int code) {
    d.stack.clear();
    while (code >= d.firstFree && d.stack.size() < kTableSize) {
      d.stack.push_back(d.suffix[static_cast<std::size_t>(code)]);
      code = d.prefix[static_cast<std::size_t>(code)];
    }
    d.stack.push_back(d.suffix[static_cast<std::size_t>(code)]);
    const auto count = static_cast<std::int64_t>(d.stack.size());
    d.left -= count;
    work -= count;
    for (auto it = d.stack.rbegin(); it != d.stack.rend(); ++it) d.writer.Put(*it);
  };
  int code = 0;
  for (;;) {
    if (d.writer.Full() || d.left <= 0) return true;
    if (work <= 0) return false;
    if (!d.reader.Read(d.width, code)) return true;
    --work;
    if (code == d.clear) {
      d.width = d.minimum + 1;
      d.next = d.firstFree;
      d.old = -1;
      continue;
    }
    if (code == d.end) return true;
    if (d.old < 0) {
      // The first code after a clear (or without one) is a plain index.
      if (code >= d.clear) {
        failed = true;
        return true;
      }
      emit(code);
      d.old = code;
      continue;
    }
    if (code > d.next || (code == d.next && d.next >= kTableSize)) {
      failed = true;
      return true;
    }
    const std::uint8_t first = code < d.next ? firstOf(code) : firstOf(d.old);
    if (d.next < kTableSize) {
      d.prefix[static_cast<std::size_t>(d.next)] = static_cast<std::uint16_t>(d.old);
      d.suffix[static_cast<std::size_t>(d.next)] = first;
      ++d.next;
    }
    emit(code);
    if (d.next >= (1 << d.width) && d.width < kMaxCodeWidth) ++d.width;
    d.old = code;
  }
}

bool AnimatedGif::MakeCanvasSome(std::int64_t& work) {
  const std::size_t cells = static_cast<std::size_t>(scale_.width) * static_cast<std::size_t>(scale_.height);
  while (building_.size() < cells) {
    if (work <= 0) return false;
    // As many cells as the work allows: a row of a long thin canvas may
    // hold more than a slice's work.
    const std::size_t n = std::min(cells - building_.size(), static_cast<std::size_t>(work));
    building_.insert(building_.end(), n, kWhitePixel);
    work -= static_cast<std::int64_t>(n);
  }
  canvas_ = Bitmap();
  canvas_.pixels = std::move(building_);
  canvas_.width = scale_.width;
  canvas_.height = scale_.height;
  building_ = {};
  makingCanvas_ = false;
  composed_ = false;
  return true;
}

void AnimatedGif::BeginCompose(std::shared_ptr<const Image> image, std::size_t start, bool keep) {
  composing_ = std::make_unique<Composing>();
  composing_->image = std::move(image);
  composing_->start = start;
  composing_->keep = keep;
  composing_->row = previous_.top;
}

bool AnimatedGif::ComposeSome(std::int64_t& work, std::size_t byteLimit) {
  Composing& c = *composing_;
  const Image& image = *c.image;
  const Rect& area = image.area;
  if (c.disposing) {
    // The previous image's area as its disposal asks: method 2 white,
    // method 3 what lay under it.
    const bool restore =
        previousDisposal_ == 3 && saved_.width == previous_.Width() && saved_.height == previous_.Height();
    if (!previous_.IsEmpty() && (previousDisposal_ == 2 || restore)) {
      for (; c.row < previous_.bottom; ++c.row) {
        if (work <= 0) return false;
        const int y = c.row;
        if (restore) {
          for (int x = previous_.left; x < previous_.right; ++x)
            canvas_.At(x, y) = saved_.At(x - previous_.left, y - previous_.top);
        } else {
          for (int x = previous_.left; x < previous_.right; ++x) canvas_.At(x, y) = kWhitePixel;
        }
        work -= previous_.Width();
      }
    }
    previous_ = Rect{};
    c.disposing = false;
    c.row = area.top;
    // The area under an image that asks for it to be put back is saved as
    // its rows are composed.
    saved_ = Bitmap();
    if (disposal_ == 3 && !area.IsEmpty()) {
      const std::size_t cells = static_cast<std::size_t>(area.Width()) * static_cast<std::size_t>(area.Height());
      Reserve(cells * sizeof(std::uint32_t), byteLimit);
      saved_.pixels.reserve(cells);
      saved_.width = area.Width();
      saved_.height = area.Height();
    }
  }
  const bool saving = disposal_ == 3;
  const std::size_t stride = static_cast<std::size_t>(area.Width());
  for (; c.row < area.bottom; ++c.row) {
    if (work <= 0) return false;
    const int y = c.row;
    if (saving) {
      const auto from =
          canvas_.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * canvas_.width +
                                                               static_cast<std::size_t>(area.left));
      saved_.pixels.insert(saved_.pixels.end(), from, from + area.Width());
    }
    const std::uint8_t* indices = image.indices.data() + static_cast<std::size_t>(y - area.top) * stride;
    for (int x = area.left; x < area.right; ++x) {
      const std::uint8_t index = indices[x - area.left];
      if (transparent_ && index == transparentIndex_) continue;
      canvas_.At(x, y) = image.colours[index];
    }
    work -= static_cast<std::int64_t>(stride) * (saving ? 2 : 1);
  }
  previous_ = area;
  previousDisposal_ = disposal_;
  std::unique_ptr<Composing> done = std::move(composing_);
  if (done->keep) Keep(std::move(done->image), done->start, byteLimit);
  return true;
}

AnimatedGif::CanvasScale AnimatedGif::CanvasScale::For(int width, int height, platform::Size shown) {
  CanvasScale scale;
  scale.screenWidth = std::max(width, 1);
  scale.screenHeight = std::max(height, 1);
  scale.width = scale.screenWidth;
  scale.height = scale.screenHeight;
  if (shown.cx > 0 && shown.cy > 0) {
    scale.width = std::min(scale.width, shown.cx);
    scale.height = std::min(scale.height, shown.cy);
  }
  const double pixels = static_cast<double>(scale.width) * scale.height;
  if (pixels > static_cast<double>(kMaxCanvasPixels)) {
    const double f = std::sqrt(static_cast<double>(kMaxCanvasPixels) / pixels);
    scale.width = std::clamp(static_cast<int>(scale.width * f), 1, scale.screenWidth);
    scale.height = std::clamp(static_cast<int>(scale.height * f), 1, scale.screenHeight);
    while (static_cast<std::int64_t>(scale.width) * scale.height > kMaxCanvasPixels)
      --(scale.width > scale.height ? scale.width : scale.height);
  }
  return scale;
}

int AnimatedGif::CanvasScale::FirstCellX(int x) const {
  return static_cast<int>(
      std::min<std::int64_t>((static_cast<std::int64_t>(x) * width + screenWidth - 1) / screenWidth, width));
}

int AnimatedGif::CanvasScale::FirstCellY(int y) const {
  return static_cast<int>(
      std::min<std::int64_t>((static_cast<std::int64_t>(y) * height + screenHeight - 1) / screenHeight, height));
}

int AnimatedGif::CanvasScale::ScreenX(int cell) const {
  return static_cast<int>(static_cast<std::int64_t>(cell) * screenWidth / width);
}

int AnimatedGif::CanvasScale::CellY(int y) const {
  const int cell = FirstCellY(y);
  if (cell >= height || static_cast<std::int64_t>(cell) * screenHeight / height != y) return -1;
  return cell;
}

std::size_t AnimatedGif::FrameBytes() const {
  return (canvas_.pixels.capacity() + saved_.pixels.capacity() + building_.capacity()) * sizeof(std::uint32_t) +
         (decoding_ ? decoding_->Bytes() : 0) + (composing_ && composing_->keep ? composing_->image->Bytes() : 0) +
         keptBytes_;
}

void AnimatedGif::Account() {
  const std::size_t held = FrameBytes();
  g_heldBytes = g_heldBytes - accounted_ + held;
  accounted_ = held;
}

void AnimatedGif::DropKept() {
  g_keptBytes -= keptBytes_;
  kept_.clear();
  keptBytes_ = 0;
}

void AnimatedGif::Reserve(std::size_t bytes, std::size_t byteLimit) {
  if (FrameBytes() + bytes > byteLimit) DropKept();
  if (FrameBytes() + bytes > byteLimit) throw std::bad_alloc();
}

void AnimatedGif::Keep(std::shared_ptr<const Image> image, std::size_t start, std::size_t byteLimit) {
  const std::size_t bytes = image->Bytes() + sizeof(KeptImage);
  if (FrameBytes() + bytes > byteLimit || g_keptBytes + bytes > kMaxKeptImageBytes) return;
  try {
    kept_.emplace(start, KeptImage{std::move(image), readPosition_});
  } catch (const std::bad_alloc&) {
    return;
  }
  keptBytes_ += bytes;
  g_keptBytes += bytes;
}

void AnimatedGif::StartOver() {
  decoding_.reset();
  composing_.reset();
  DropKept();
  canvas_ = Bitmap();
  makingCanvas_ = false;
  building_ = {};
  saved_ = Bitmap();
  previous_ = Rect{};
  previousDisposal_ = 0;
  readPosition_ = 0;
}

bool AnimatedGif::Step(std::size_t byteLimit) {
  std::int64_t work = INT64_MAX;
  Progress progress = Advance(byteLimit, work);
  while (progress == Progress::kUnfinished) progress = Advance(byteLimit, work);
  return progress == Progress::kShown;
}

AnimatedGif::Progress AnimatedGif::Advance(std::size_t byteLimit, std::int64_t& work) {
  if (!loaded_ || stopped_) return Progress::kNoImage;
  const std::int64_t allowed = work;
  Progress progress = Progress::kUnfinished;
  try {
    progress = StepSome(byteLimit, work);
    if (stopped_) {
      Stop();
      progress = Progress::kNoImage;
    } else if (progress != Progress::kUnfinished) {
      composed_ = true;
    }
  } catch (const std::bad_alloc&) {
    // Memory refused: this animation ends, the box shows its picture.
    Stop();
    progress = Progress::kNoImage;
  }
  if (allowed > work) g_workDone += static_cast<std::uint64_t>(allowed - work);
  Account();
  return progress;
}

AnimatedGif::Progress AnimatedGif::StepSome(std::size_t byteLimit, std::int64_t& work) {
  for (;;) {
    if (composing_) return ComposeSome(work, byteLimit) ? Progress::kShown : Progress::kUnfinished;
    if (decoding_) {
      bool failed = false;
      if (!DecodeSome(work, failed)) return Progress::kUnfinished;
      std::unique_ptr<Decoding> done = std::move(decoding_);
      if (failed) return Progress::kNoImage;
      done->image.indices.shrink_to_fit();
      auto image = std::make_shared<Image>(std::move(done->image));
      BeginCompose(std::move(image), done->start, true);
      continue;
    }
    if (makingCanvas_) {
      if (!MakeCanvasSome(work)) return Progress::kUnfinished;
    } else {
      // A new step. The canvas is made at the resolution the box shows it
      // at; one made for another size starts the animation again.
      const CanvasScale wanted = CanvasScale::For(screenWidth_, screenHeight_, shownAt_);
      if (!canvas_.IsEmpty() && (wanted.width > scale_.width || wanted.height > scale_.height ||
                                 scale_.width > 2 * wanted.width || scale_.height > 2 * wanted.height))
        StartOver();
      if (canvas_.IsEmpty()) {
        scale_ = wanted;
        const std::size_t cells = static_cast<std::size_t>(scale_.width) * static_cast<std::size_t>(scale_.height);
        Reserve(cells * sizeof(std::uint32_t), byteLimit);
        building_.reserve(cells);
        makingCanvas_ = true;
        continue;
      }
    }
    // The canvas is whole: the walk goes on to the next image.
    disposal_ = 0;
    std::size_t at = 0;
    if (!NextImage(at)) return Progress::kNoImage;
    if (auto kept = kept_.find(at); kept != kept_.end()) {
      // An image decoded before: composed again as it was kept.
      readPosition_ = kept->second.end;
      BeginCompose(kept->second.image, at, false);
      continue;
    }
    if (!BeginImage(at, byteLimit)) return Progress::kNoImage;
  }
}

void AnimatedGif::Stop() {
  stopped_ = true;
  decoding_.reset();
  composing_.reset();
  DropKept();
  canvas_ = Bitmap();
  makingCanvas_ = false;
  building_ = {};
  saved_ = Bitmap();
  previous_ = Rect{};
}

void AnimatedGif::DrawCanvas(platform::DeviceContext& dc, const Rect& rect) const {
  if (canvas_.IsEmpty()) return;
  dc.StretchBlt(rect, canvas_, Rect{0, 0, canvas_.width, canvas_.height}, platform::SRCCOPY);
}

void AnimatedGif::DrawNextFrame(platform::DeviceContext& dc, const Rect& rect) {
  Step();
  DrawCanvas(dc, rect);
}

}  // namespace pageview
