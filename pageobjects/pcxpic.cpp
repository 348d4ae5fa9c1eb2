#include "platform/device_context.h"
#include "pageobjects/pcxpic.h"

#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "textcore/units.h"

namespace pageview {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPlanesOffset = 65;
// Beyond any picture of the DOS version; keeps damaged headers from asking
// for absurd amounts of memory.
constexpr int kMaxSide = 32768;
// An A4 page at 600 dots per inch has about 35 million pixels.
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 26;

int StrideFor(int width) {
  int bytes = (width + 7) / 8;
  return (bytes + 1) & ~1;
}

using platform::MulDiv;

}  // namespace

int CPCXPic::Stride() const { return StrideFor(width_); }

void CPCXPic::FreeBits() {
  bits_.clear();
  bits_.shrink_to_fit();
  width_ = height_ = 0;
}

int CPCXPic::LoadFromFile(const std::filesystem::path& file) {
  FreeBits();
  auto bytes = platform::ReadWholeFile(file);
  if (!bytes) return 0;
  return LoadFromMemory(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

int CPCXPic::LoadFromMemory(std::span<const std::uint8_t> data) {
  FreeBits();
  if (data.size() <= kHeaderSize) return 0;
  if (data[0] != 0x0A || data[1] != 0x03 || data[2] != 0x01 || data[3] != 0x01) return 0;
  if (data[kPlanesOffset] != 1) return 0;
  auto word = [&data](std::size_t at) { return static_cast<int>(data[at] | (data[at + 1] << 8)); };
  const int w = word(8) - word(4);
  const int h = word(10) - word(6);
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return 0;
  int stride = StrideFor(w);
  // Each row takes a byte of the data at the least, and the last one may
  // run on into the next rows by a run's length (63 bytes at the most);
  // the rows the data does not reach stay blank and go with the blank rows
  // at the bottom. Only the rows the data can reach are made, so that a
  // short file claiming a large picture costs what it holds.
  const std::size_t runOn = (63 + static_cast<std::size_t>(stride) - 1) / static_cast<std::size_t>(stride);
  const int reached =
      static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(h), data.size() - kHeaderSize + runOn));
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(reached) * static_cast<std::size_t>(stride), 0);

  // Run-length rows: each row starts at its own offset; what a row produces
  // beyond its stride is overwritten by the next one. Data that ends early
  // leaves the remaining rows blank.
  std::size_t in = kHeaderSize;
  for (int row = 0; row < reached && in < data.size(); ++row) {
    const std::size_t rowStart = static_cast<std::size_t>(row) * stride;
    std::size_t produced = 0;
    while (8 * produced < static_cast<std::size_t>(w) && in < data.size()) {
      const std::uint8_t b = data[in++];
      std::size_t count = 1;
      std::uint8_t value = b;
      if (b >= 0xC1) {
        if (in >= data.size()) break;
        value = data[in++];
        count = b - 0xC0u;
      }
      for (std::size_t k = 0; k < count; ++k, ++produced) {
        const std::size_t at = rowStart + produced;
        if (at < bits.size()) bits[at] = value;
      }
    }
  }

  // Blank rows at the bottom go, one row always stays.
  int rows = reached;
  auto rowBlank = [&](int r) {
    const auto begin = bits.begin() + static_cast<std::ptrdiff_t>(r) * stride;
    return std::all_of(begin, begin + stride, [](std::uint8_t v) { return v == 0; });
  };
  while (rows > 1 && rowBlank(rows - 1)) --rows;
  bits.resize(static_cast<std::size_t>(rows) * stride);

  // Blank bytes at the right: the fewest trailing zero bytes of any row.
  int fewest = stride;
  for (int r = 0; r < rows && fewest > 0; ++r) {
    int trailing = 0;
    for (int c = stride - 1; c >= 0 && bits[static_cast<std::size_t>(r) * stride + c] == 0; --c) ++trailing;
    fewest = std::min(fewest, trailing);
  }
  int width = w;
  if (fewest >= 2) {
    int newStride = (stride - fewest + 1) & ~1;
    if (newStride == 0) newStride = 2;
    std::vector<std::uint8_t> narrowed(static_cast<std::size_t>(rows) * newStride);
    for (int r = 0; r < rows; ++r)
      std::copy_n(bits.begin() + static_cast<std::ptrdiff_t>(r) * stride, newStride,
                  narrowed.begin() + static_cast<std::ptrdiff_t>(r) * newStride);
    bits = std::move(narrowed);
    width = 8 * newStride;
  }
  bits_ = std::move(bits);
  width_ = width;
  height_ = rows;
  return 1;
}

platform::Size CPCXPic::GetSizeOnDC(const platform::DeviceContext& dc) const {
  return dc.DPtoLP(platform::Size{width_, height_});
}

platform::Bitmap CPCXPic::CreateBitmap(platform::ColorRef foreground, platform::ColorRef background) const {
  if (bits_.empty() || width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) return {};
  // A bitmap of more pixels than a page at printer resolution is not made
  // (a small damaged file can describe a huge picture in runs).
  if (static_cast<std::int64_t>(width_) * height_ > kMaxBitmapPixels) return {};
  const int stride = Stride();
  if (static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height_) > bits_.size()) return {};
  const std::uint32_t zero = platform::Bitmap::FromColorRef(foreground);
  const std::uint32_t one = platform::Bitmap::FromColorRef(background);
  platform::Bitmap bitmap(width_, height_, zero);
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* row = bits_.data() + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width_; ++x)
      if (row[x / 8] & (0x80 >> (x % 8))) bitmap.At(x, y) = one;
  }
  return bitmap;
}

int CPCXPic::Draw(platform::DeviceContext& dc, int x, int y, int scaleX, int scaleY, std::uint32_t rop) {
  platform::Bitmap bitmap = CreateBitmap(dc.GetTextColor(), dc.GetBkColor());
  if (bitmap.IsEmpty()) return 0;
  const int saved = dc.SaveDC();
  const platform::Point at = dc.LPtoDP(platform::Point{x, y});
  textcore::SwitchToDeviceUnits(dc);
  if (scaleX == 1000 && scaleY == 1000) {
    dc.BitBlt(at.x, at.y, width_, height_, bitmap, 0, 0, rop);
  } else {
    const int w = MulDiv(width_, scaleX, 1000);
    const int h = MulDiv(height_, scaleY, 1000);
    dc.StretchBlt(platform::Rect{at.x, at.y, at.x + w, at.y + h}, bitmap, platform::Rect{0, 0, width_, height_}, rop);
  }
  dc.RestoreDC(saved);
  return 1;
}

void CPCXPic::Serialize(textcore::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSerialTag << static_cast<std::uint32_t>(bits_.size());
    if (bits_.empty()) return;
    ar << static_cast<std::int32_t>(width_) << static_cast<std::int32_t>(height_);
    ar.Write(bits_.data(), bits_.size());
    return;
  }
  FreeBits();
  std::uint16_t tag = 0;
  ar >> tag;
  if (tag != kSerialTag) throw textcore::CArchiveException(textcore::CArchiveException::generic);
  std::uint32_t count = 0;
  ar >> count;
  if (count == 0) return;
  std::int32_t width = 0;
  std::int32_t height = 0;
  ar >> width >> height;
  if (count > ar.BytesLeft()) throw textcore::CArchiveException(textcore::CArchiveException::endOfFile);
  std::vector<std::uint8_t> bits(count);
  ar.ReadExact(bits.data(), count);
  bits_ = std::move(bits);
  width_ = width;
  height_ = height;
}

}  // namespace pageview
