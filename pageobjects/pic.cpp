#include "platform/device_context.h"
#include "pageobjects/pic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/cp936.h"
#include "platform/files.h"
#include "platform/launcher.h"
#include "textcore/gbk_text.h"
#include "textcore/output_target.h"
#include "textcore/units.h"

namespace pageview {

using platform::DeviceContext;
using platform::Point;

namespace {

struct PictureCacheEntry {
  std::uint64_t owner = 0;
  std::shared_ptr<platform::Picture> picture;
};

PictureCacheEntry& PictureCache() {
  static PictureCacheEntry cache;
  return cache;
}

std::uint64_t g_nextSerial = 1;
std::uint64_t g_decodeCount = 0;

std::filesystem::path& PictureFolderStorage() {
  static std::filesystem::path folder;
  return folder;
}

void EmptyCache() { PictureCache() = PictureCacheEntry{}; }

using platform::MulDiv;

// The most pixels an off-screen picture bitmap may have: an A3 page at
// 600 dots per inch holds about 70 million.
constexpr std::int64_t kMaxOffScreenPixels = std::int64_t{1} << 27;

// The absolute value, the most negative one held at the largest.
int Magnitude(int v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

// The GBK name with "\" made "/", double-byte characters kept whole.
std::string WithSlashes(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  for (std::size_t i = 0; i < gbk.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(gbk[i]);
    if (c >= 0x80 && i + 1 < gbk.size()) {
      out += gbk[i];
      out += gbk[++i];
      continue;
    }
    out += c == '\\' ? '/' : gbk[i];
  }
  return out;
}

bool EndsWithJpg(std::string_view name) {
  return name.size() > 4 && platform::EqualsNoCase(name.substr(name.size() - 4), ".JPG");
}

}  // namespace

void SetPictureFolder(const std::filesystem::path& folder) { PictureFolderStorage() = folder; }
std::filesystem::path PictureFolder() {
  if (!PictureFolderStorage().empty()) return PictureFolderStorage();
  const std::filesystem::path program = platform::ProgramFolder();
  if (auto found = platform::FindFileNoCase(program, "PIC")) return *found;
  return program / "PIC";
}

bool IsSafePictureName(std::string_view gbkName) {
  if (gbkName.empty()) return false;
  std::string name = WithSlashes(gbkName);
  if (name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':' && static_cast<unsigned char>(name[0]) < 0x80) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // "/" never appears as the second byte of a double-byte character here:
    // WithSlashes kept those pairs, and GBK second bytes start at 0x40.
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::uint64_t PictureDecodeCount() { return g_decodeCount; }

CPic::CPic() : serial_(g_nextSerial++) {}

CPic::CPic(std::string_view gbkFileName) : CPic() { LoadFromFile(gbkFileName); }

CPic::CPic(std::span<const std::uint8_t> bytes) : CPic() { LoadFromMemory(bytes); }

CPic::~CPic() {
  if (PictureCache().owner == serial_) EmptyCache();
}

void CPic::FreeData() {
  data_.clear();
  data_.shrink_to_fit();
}

void CPic::StartLoad() {
  FreeData();
  EmptyCache();
  natural_ = Size{};
}

int CPic::LoadFromFile(std::string_view gbkFileName) {
  StartLoad();
  if (gbkFileName.empty()) return 0;
  std::string name(gbkFileName);
  bool jpeg = false;
  if (textcore::FindChar(name, '.') < 0) {
    name += ".jpg";
    jpeg = true;
  } else if (EndsWithJpg(name)) {
    jpeg = true;
  }
  if (jpeg && platform::ScreenBitsPerPixel() < 8) return 0;

  std::filesystem::path path = std::filesystem::path(platform::GbkToUtf8(WithSlashes(name)));
  std::filesystem::path base = ".";
  std::error_code ec;
  if (path.is_relative()) {
    // When there is no picture folder the name is taken as it is.
    const std::filesystem::path folder = PictureFolder();
    if (std::filesystem::is_directory(folder, ec)) base = folder;
  }
  std::filesystem::path resolved = platform::ResolvePathNoCase(path, base);
  if (resolved.is_relative()) resolved = base / resolved;
  auto bytes = platform::ReadWholeFile(resolved);
  if (!bytes || bytes->empty()) return 0;
  data_.assign(bytes->begin(), bytes->end());
  if (!GetPicture()) {
    FreeData();
    return 0;
  }
  return 1;
}

int CPic::LoadFromDocumentName(std::string_view gbkName) {
  if (!IsSafePictureName(gbkName)) {
    StartLoad();
    return 0;
  }
  return LoadFromFile(gbkName);
}

int CPic::LoadFromMemory(std::span<const std::uint8_t> bytes) {
  StartLoad();
  if (bytes.empty()) return 0;
  data_.assign(bytes.begin(), bytes.end());
  if (!GetPicture()) {
    FreeData();
    return 0;
  }
  return 1;
}

const platform::Picture* CPic::GetPicture() {
  if (data_.empty()) return nullptr;
  PictureCacheEntry& cache = PictureCache();
  if (cache.owner == serial_ && cache.picture) return cache.picture.get();
  std::shared_ptr<platform::Picture> picture = platform::Picture::Decode(data_);
  if (!picture) return nullptr;
  ++g_decodeCount;
  pictureWidth_ = picture->HimetricSize().cx;
  pictureHeight_ = picture->HimetricSize().cy;
  natural_ = Size{pictureWidth_, pictureHeight_};
  cache.owner = serial_;
  cache.picture = std::move(picture);
  return cache.picture.get();
}

Size CPic::GetSizeOnDC(const DeviceContext& dc) const { return dc.HIMETRICtoLP(natural_); }

int CPic::Draw(DeviceContext& dc, int x, int y) { return Render(PictureDrawParams(dc, x, y)); }

int CPic::Render(const PictureDrawParams& params) {
  const platform::Picture* picture = GetPicture();
  if (!picture || !params.dc) return 0;
  DeviceContext& dc = *params.dc;
  int placement = params.placement;
  if (params.width <= 0 || params.height <= 0) placement = kPlaceStretch;

  // The shown part of the picture in HIMETRIC, its top measured from the
  // picture's bottom edge.
  Size cropOrigin = dc.LPtoHIMETRIC(Size{Magnitude(params.cropLeft), Magnitude(params.cropTop)});
  Size cropSize = dc.LPtoHIMETRIC(Size{Magnitude(params.cropWidth), Magnitude(params.cropHeight)});
  const int sourceX = cropOrigin.cx;
  const int sourceTop = pictureHeight_ - cropOrigin.cy;
  int sourceWidth =
      (params.cropWidth != 0 && cropSize.cx < pictureWidth_ - sourceX) ? cropSize.cx : pictureWidth_ - sourceX;
  int sourceHeight = (params.cropHeight != 0 && cropSize.cy < sourceTop) ? cropSize.cy : sourceTop;
  if (sourceTop <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;

  Size naturalLogical = dc.HIMETRICtoLP(Size{sourceWidth, sourceHeight});
  Size frame{params.width > 0 ? params.width : naturalLogical.cx,
             params.height > 0 ? params.height : naturalLogical.cy};

  const Point origin = dc.LPtoDP(Point{params.x, params.y});
  const Size framePixels = dc.LPtoDP(Size{Magnitude(frame.cx), Magnitude(frame.cy)});
  const Size naturalPixels = dc.LPtoDP(naturalLogical);
  Rect clip;
  const bool clipped = !params.clip.IsEmpty();
  if (clipped) clip = dc.LPtoDP(params.clip).Normalized();
  const int W = framePixels.cx;
  const int H = framePixels.cy;
  const int nw = naturalPixels.cx;
  const int nh = naturalPixels.cy;
  if (W <= 0 || H <= 0 || nw <= 0 || nh <= 0) return 0;

  const int saved = dc.SaveDC();
  textcore::SwitchToDeviceUnits(dc);
  const bool offScreen = params.rop != 0 || (SecondPictureMethod && textcore::OutputTarget == textcore::kOutputPrinter);

  int dw = W;
  int dh = H;
  if (placement == kPlaceFitAndTile || placement == kPlaceFitCentred) {
    double s = std::min(static_cast<double>(W) / nw, static_cast<double>(H) / nh);
    dw = static_cast<int>(nw * s);
    dh = static_cast<int>(nh * s);
    placement = placement == kPlaceFitAndTile ? kPlaceTile : kPlaceCentre;
  } else if (placement >= 1 && placement <= 10) {
    dw = params.scaleX != 0 ? static_cast<int>(static_cast<std::int64_t>(nw) * params.scaleX / 1000) : nw;
    dh = params.scaleY != 0 ? static_cast<int>(static_cast<std::int64_t>(nh) * params.scaleY / 1000) : nh;
    dw = std::max(dw, 1);
    dh = std::max(dh, 1);
  }
  dw = std::max(dw, 1);
  dh = std::max(dh, 1);
  const int x = origin.x;
  const int y = origin.y;

  // Tiles of (dw, dh) over the frame, the last row and column cut to it.
  // Only the rows and columns of tiles that can meet the clip rectangle and
  // the context's clip box are walked (a tiled page background redrawn for a
  // small area need not visit every tile of the page); the tiles themselves
  // stay where they are. Tiles that meet the clip rectangle but lie wholly
  // outside the clip box would show nothing: they count as drawn.
  Rect reach = dc.GetClipBox();
  if (clipped) reach = reach.Intersected(clip);
  auto firstTile = [](std::int64_t from, std::int64_t edge, int step) -> std::int64_t {
    return edge > from ? (edge - from) / step * step : 0;
  };
  const std::int64_t txFirst = firstTile(x, reach.left, dw);
  const std::int64_t tyFirst = firstTile(y, reach.top, dh);
  const std::int64_t txEnd =
      reach.IsEmpty() ? 0 : std::min<std::int64_t>(W, static_cast<std::int64_t>(reach.right) - x);
  const std::int64_t tyEnd =
      reach.IsEmpty() ? 0 : std::min<std::int64_t>(H, static_cast<std::int64_t>(reach.bottom) - y);
  const bool someTileMeetsTheClip =
      !clipped || (static_cast<std::int64_t>(clip.left) < static_cast<std::int64_t>(x) + W && clip.right > x &&
                   static_cast<std::int64_t>(clip.top) < static_cast<std::int64_t>(y) + H && clip.bottom > y);
  bool anyTileVisited = false;
  auto forEachTile = [&](auto&& visit) {
    for (std::int64_t rowAt = tyFirst; rowAt < tyEnd; rowAt += dh) {
      for (std::int64_t columnAt = txFirst; columnAt < txEnd; columnAt += dw) {
        const int tx = static_cast<int>(columnAt);
        const int ty = static_cast<int>(rowAt);
        const int tw = std::min(dw, W - tx);
        const int th = std::min(dh, H - ty);
        Rect tile{x + tx, y + ty, x + tx + tw, y + ty + th};
        if (clipped && !tile.Intersects(clip)) continue;
        anyTileVisited = true;
        if (!visit(tile, tx, ty, tw, th)) return;
      }
    }
  };

  int result = 0;
  if (!offScreen) {
    if (placement != kPlaceTile) {
      int ox = 0;
      int oy = 0;
      if (placement != 0 && placement != 1 && placement != 4 && placement != 7) {
        ox = std::max(W - dw, 0);
        if (placement == 2 || placement == 5 || placement == 8) ox /= 2;
      }
      if (placement > 3) {
        oy = std::max(H - dh, 0);
        if (placement >= 4 && placement <= 6) oy /= 2;
      }
      int sw = sourceWidth;
      int sh = sourceHeight;
      if (dw + ox > W) {
        sw = MulDiv(sw, W - ox, dw);
        dw = W - ox;
      }
      if (dh + oy > H) {
        sh = MulDiv(sh, H - oy, dh);
        dh = H - oy;
      }
      result =
          dc.RenderPicture(*picture, Rect{x + ox, y + oy, x + ox + dw, y + oy + dh}, sourceX, sourceTop, sw, -sh + 32)
              ? 1
              : 0;
    } else {
      forEachTile([&](const Rect& tile, int tx, int ty, int tw, int th) {
        int sw = tw < dw ? MulDiv(sourceWidth, W - tx, dw) : sourceWidth;
        int sh = th < dh ? MulDiv(sourceHeight, H - ty, dh) : sourceHeight;
        result = dc.RenderPicture(*picture, tile, sourceX, sourceTop, sw, -sh + 32) ? 1 : 0;
        return result != 0;
      });
      if (!anyTileVisited && someTileMeetsTheClip) result = 1;
    }
  } else {
    // The off-screen bitmap has the frame's pixel size; one that cannot be
    // made (a damaged frame size asking for more than any page needs, or
    // memory running out) draws nothing.
    platform::Bitmap bitmap;
    if (static_cast<std::int64_t>(W) * H <= kMaxOffScreenPixels) {
      try {
        bitmap = platform::Bitmap(W, H, 0x00FFFFFF);
      } catch (const std::bad_alloc&) {
        bitmap = platform::Bitmap();
      }
    }
    bool rendered = false;
    if (!bitmap.IsEmpty()) {
      auto memory = dc.CreateMemoryContext(bitmap);
      ColorRef fill = params.background == platform::kAutoColor ? platform::RGB(255, 255, 255) : params.background;
      memory->FillSolidRect(Rect{0, 0, dw, dh}, fill);
      rendered =
          memory->RenderPicture(*picture, Rect{0, 0, dw, dh}, sourceX, sourceTop, sourceWidth, -sourceHeight + 32);
    }
    if (rendered) {
      const std::uint32_t rop = params.rop != 0 ? params.rop : platform::SRCCOPY;
      if (placement == kPlaceStretch) {
        dc.BitBlt(x, y, dw, dh, bitmap, 0, 0, rop);
      } else if (placement != kPlaceTile) {
        const int cw = std::min(dw, W);
        const int ch = std::min(dh, H);
        int px = x;
        if (placement == 2 || placement == 5 || placement == 8) px = x + (W - cw) / 2;
        if (placement == 3 || placement == 6 || placement == 9) px = x + W - cw;
        int py = y;
        if (placement >= 4 && placement <= 6) py = y + (H - ch) / 2;
        if (placement >= 7) py = y + H - ch;
        dc.BitBlt(px, py, cw, ch, bitmap, 0, 0, rop);
      } else {
        forEachTile([&](const Rect& tile, int, int, int tw, int th) {
          dc.BitBlt(tile.left, tile.top, tw, th, bitmap, 0, 0, rop);
          return true;
        });
      }
      result = 1;
    }
  }
  dc.RestoreDC(saved);
  return result;
}

void CPic::Serialize(textcore::Archive& ar) {
  if (ar.IsStoring()) {
    ar << kSerialTag << static_cast<std::uint32_t>(data_.size());
    if (!data_.empty()) ar.Write(data_.data(), data_.size());
    return;
  }
  FreeData();
  natural_ = Size{};
  std::uint16_t tag = 0;
  ar >> tag;
  if (tag != kSerialTag) throw textcore::CArchiveException(textcore::CArchiveException::generic);
  std::uint32_t count = 0;
  ar >> count;
  if (count == 0) return;
  if (count > ar.BytesLeft()) throw textcore::CArchiveException(textcore::CArchiveException::endOfFile);
  std::vector<std::uint8_t> bytes(count);
  ar.ReadExact(bytes.data(), count);
  data_ = std::move(bytes);
  EmptyCache();
  if (!GetPicture()) FreeData();
}

}  // namespace pageview
