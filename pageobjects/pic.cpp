#include "platform/device_context.h"
#include "pageobjects/pic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <new>

#include "pageobjects/animated_gif.h"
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

std::uint64_t g_decodeCount = 0;

// The first 8 bytes of a word, little-endian.
std::uint64_t Word(const std::uint8_t* at, std::size_t count) {
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < count; ++i) w |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return w;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

PictureKey PictureKey::Of(std::span<const std::uint8_t> bytes) {
  // Two unrelated 64-bit hashes of the bytes and their count: pictures whose
  // bytes differ do not meet in the cache.
  PictureKey key;
  key.size = bytes.size();
  std::uint64_t fnv = 0xCBF29CE484222325ull;
  std::uint64_t words = 0x9E3779B97F4A7C15ull ^ bytes.size();
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t w = Word(bytes.data() + at, 8);
    words = Mix(words ^ w) + at;
    for (int i = 0; i < 8; ++i) fnv = (fnv ^ bytes[at + i]) * 0x100000001B3ull;
  }
  words = Mix(words ^ Word(bytes.data() + at, bytes.size() - at));
  for (; at < bytes.size(); ++at) fnv = (fnv ^ bytes[at]) * 0x100000001B3ull;
  key.first = fnv;
  key.second = words;
  return key;
}

namespace {

// The decoded pictures kept for drawing, least recently used first out, in
// two pools that never take each other's room: the pictures as decoded
// (when small enough to keep), the reduced copies made to reduce from, and
// the pictures decoded at the size they print at; and the copies reduced to
// the sizes the screen shows pictures at. Decoding a picture may so push
// out another decoded picture, never the copies the screen draws from: a
// page of photographs repainted decodes nothing. Pictures with the same
// bytes share their forms; the forms of bytes no picture holds any more are
// dropped at once.
class DecodedPictures {
 public:
  enum Pool { kDecodedPool, kShownPool };
  struct Entry {
    PictureKey key;
    bool decoded = false;  // the picture as decoded; else a reduced copy
    std::shared_ptr<const platform::Picture> picture;
    Size whole;  // the pixel size of the picture as decoded
  };

  // The picture as decoded, when it is kept.
  std::shared_ptr<const platform::Picture> Decoded(const PictureKey& key) {
    return Use(kDecodedPool, [&](const Entry& e) { return e.key == key && e.decoded; });
  }
  // The copy of exactly this pixel size.
  std::shared_ptr<const platform::Picture> Copy(const PictureKey& key, Size pixels) {
    auto exact = [&](const Entry& e) { return e.key == key && !e.decoded && e.picture->PixelSize() == pixels; };
    if (auto shown = Use(kShownPool, exact)) return shown;
    return Use(kDecodedPool, exact);
  }
  // The smallest form at least this large, to reduce from.
  std::shared_ptr<const platform::Picture> AtLeast(const PictureKey& key, Size pixels) const {
    std::shared_ptr<const platform::Picture> best;
    for (const std::list<Entry>& pool : pools_) {
      for (const Entry& e : pool) {
        const Size p = e.picture->PixelSize();
        if (e.key != key || p.cx < pixels.cx || p.cy < pixels.cy) continue;
        if (!best || p.cx * static_cast<std::int64_t>(p.cy) < best->PixelBytes() / 4) best = e.picture;
      }
    }
    return best;
  }
  // Any form: its natural size is the picture's.
  const Entry* Any(const PictureKey& key) const {
    for (const std::list<Entry>& pool : pools_)
      for (const Entry& e : pool)
        if (e.key == key) return &e;
    return nullptr;
  }
  void Keep(Pool pool, const PictureKey& key, bool decoded, std::shared_ptr<const platform::Picture> picture,
            Size whole) {
    const std::int64_t bytes = picture->PixelBytes();
    const std::int64_t limit = pool == kShownPool ? kShownPictureBytes : kDecodedPictureBytes;
    if (bytes > limit) return;
    std::list<Entry>& entries = pools_[pool];
    while (!entries.empty() && bytes_[pool] + bytes > limit) {
      bytes_[pool] -= entries.back().picture->PixelBytes();
      entries.pop_back();
    }
    entries.push_front(Entry{key, decoded, std::move(picture), whole});
    bytes_[pool] += bytes;
  }

  void Hold(const PictureKey& key) { ++holders_[key]; }
  void Release(const PictureKey& key) {
    auto it = holders_.find(key);
    if (it == holders_.end() || --it->second > 0) return;
    holders_.erase(it);
    for (int pool : {kDecodedPool, kShownPool}) {
      std::list<Entry>& entries = pools_[pool];
      for (auto e = entries.begin(); e != entries.end();) {
        if (e->key == key) {
          bytes_[pool] -= e->picture->PixelBytes();
          e = entries.erase(e);
        } else {
          ++e;
        }
      }
    }
  }
  std::int64_t Bytes(Pool pool) const { return bytes_[pool]; }

 private:
  template <typename Match>
  std::shared_ptr<const platform::Picture> Use(Pool pool, Match match) {
    std::list<Entry>& entries = pools_[pool];
    for (auto e = entries.begin(); e != entries.end(); ++e) {
      if (!match(*e)) continue;
      entries.splice(entries.begin(), entries, e);
      return entries.front().picture;
    }
    return nullptr;
  }

  std::list<Entry> pools_[2];  // the most recently used first
  std::int64_t bytes_[2] = {0, 0};
  std::map<PictureKey, int> holders_;
};

DecodedPictures& Cache() {
  static DecodedPictures cache;
  return cache;
}

// The natural size the picture decoder gives a picture that states no
// resolution: 96 dots per inch.
Size HimetricAt96(Size pixels) {
  auto himetric = [](int px) { return std::max(1, static_cast<int>(px * (2540.0 / 96.0) + 0.5)); };
  return Size{himetric(pixels.cx), himetric(pixels.cy)};
}

// A GIF whose logical screen holds more than a screen copy may, or more
// than its bytes could fill: its first image is composed by the animation
// player at the player's bounded resolution for the screen (and at the
// printed size for the printer), never decoded whole. A large GIF whose
// first image the player cannot compose is no picture.
bool IsLargeGif(std::span<const std::uint8_t> bytes, Size& screen) {
  if (bytes.size() < 13) return false;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), 6);
  if (head != "GIF87a" && head != "GIF89a") return false;
  screen = Size{bytes[6] | (bytes[7] << 8), bytes[8] | (bytes[9] << 8)};
  return std::int64_t{screen.cx} * screen.cy > kScreenCopyPixels ||
         !platform::ClaimFitsFile("gif", screen, bytes.size());
}

std::filesystem::path& PictureFolderStorage() {
  static std::filesystem::path folder;
  return folder;
}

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
std::int64_t DecodedPictureBytes() { return Cache().Bytes(DecodedPictures::kDecodedPool); }
std::int64_t ShownPictureBytes() { return Cache().Bytes(DecodedPictures::kShownPool); }

CPic::CPic() = default;

CPic::CPic(std::string_view gbkFileName) : CPic() { LoadFromFile(gbkFileName); }

CPic::CPic(std::span<const std::uint8_t> bytes) : CPic() { LoadFromMemory(bytes); }

CPic::~CPic() { FreeData(); }

void CPic::FreeData() {
  if (!data_.empty()) Cache().Release(key_);
  data_.clear();
  data_.shrink_to_fit();
  key_ = PictureKey{};
}

void CPic::SetData(std::vector<std::uint8_t> bytes) {
  FreeData();
  data_ = std::move(bytes);
  if (data_.empty()) return;
  key_ = PictureKey::Of(data_);
  Cache().Hold(key_);
}

void CPic::StartLoad() {
  FreeData();
  natural_ = Size{};
  pixels_ = Size{};
  largeGif_ = false;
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
  SetData(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
  if (!Measure()) {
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
  SetData(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (!Measure()) {
    FreeData();
    return 0;
  }
  return 1;
}

void CPic::Measured(const platform::Picture& picture) {
  pictureWidth_ = picture.HimetricSize().cx;
  pictureHeight_ = picture.HimetricSize().cy;
  natural_ = Size{pictureWidth_, pictureHeight_};
}

bool CPic::Measure() {
  Size screen;
  largeGif_ = IsLargeGif(data_, screen);
  if (largeGif_) pixels_ = screen;
  if (const auto* known = Cache().Any(key_)) {
    // Another picture with these bytes has been decoded.
    Measured(*known->picture);
    pixels_ = known->whole;
    return true;
  }
  if (largeGif_) return BoundedFirstImage() != nullptr;
  return GetPicture() != nullptr;
}

std::shared_ptr<const platform::Picture> CPic::FirstImageAt(Size pixels, bool printing) {
  Size screen;
  if (data_.empty() || !IsLargeGif(data_, screen)) return nullptr;
  const AnimatedGif::CanvasScale scale = AnimatedGif::CanvasScale::For(screen.cx, screen.cy, pixels);
  if (auto kept = Cache().Copy(key_, Size{scale.width, scale.height})) return kept;
  AnimatedGif player;
  if (player.Load(data_) != 1) return nullptr;
  player.ShowAt(pixels);
  if (!player.Step() || !player.HasCanvas()) {
    // The first image composed when the picture was loaded: what fails now
    // is memory.
    if (printing && player.IsStopped() && natural_.cx > 0) throw std::bad_alloc();
    return nullptr;
  }
  std::shared_ptr<const platform::Picture> picture =
      platform::Picture::FromPixels(player.Canvas(), HimetricAt96(screen));
  if (!picture) {
    if (printing) throw std::bad_alloc();
    return nullptr;
  }
  ++g_decodeCount;
  Measured(*picture);
  Cache().Keep(printing ? DecodedPictures::kDecodedPool : DecodedPictures::kShownPool, key_, false, picture, screen);
  return picture;
}

std::shared_ptr<const platform::Picture> CPic::BoundedFirstImage() { return FirstImageAt(Size{}, false); }

std::shared_ptr<const platform::Picture> CPic::Decode(platform::DecodeFailure& failure) {
  failure = platform::DecodeFailure::kNone;
  if (data_.empty()) return nullptr;
  if (auto kept = Cache().Decoded(key_)) return kept;
  std::shared_ptr<const platform::Picture> picture = platform::Picture::Decode(data_, &failure);
  if (!picture) return nullptr;
  ++g_decodeCount;
  Measured(*picture);
  pixels_ = picture->PixelSize();
  if (picture->PixelBytes() <= kKeptDecodedBytes) {
    Cache().Keep(DecodedPictures::kDecodedPool, key_, true, picture, pixels_);
  } else if (!largeGif_ && !Cache().Any(key_)) {
    // Not kept: the screen gets a copy it can reduce from without decoding
    // the picture again.
    const double f = std::sqrt(static_cast<double>(kScreenCopyPixels) / (picture->PixelBytes() / 4));
    const Size fitted{std::max(1, static_cast<int>(pixels_.cx * f)), std::max(1, static_cast<int>(pixels_.cy * f))};
    if (std::shared_ptr<const platform::Picture> copy = picture->Scaled(fitted))
      Cache().Keep(DecodedPictures::kDecodedPool, key_, false, copy, pixels_);
  }
  return picture;
}

std::shared_ptr<const platform::Picture> CPic::GetPicture() {
  platform::DecodeFailure failure{};
  return Decode(failure);
}

std::shared_ptr<const platform::Picture> CPic::GetScreenPicture(Size wanted) {
  if (data_.empty()) return nullptr;
  if (largeGif_) return BoundedFirstImage();
  if ((pixels_.cx <= 0 || pixels_.cy <= 0) && !GetPicture()) return nullptr;
  Size target{std::clamp(wanted.cx, 1, pixels_.cx), std::clamp(wanted.cy, 1, pixels_.cy)};
  const std::int64_t whole = std::int64_t{pixels_.cx} * pixels_.cy;
  if (whole * 4 > kKeptDecodedBytes) {
    const std::int64_t area = std::int64_t{target.cx} * target.cy;
    if (area > kScreenCopyPixels) {
      const double f = std::sqrt(static_cast<double>(kScreenCopyPixels) / static_cast<double>(area));
      target = Size{std::max(1, static_cast<int>(target.cx * f)), std::max(1, static_cast<int>(target.cy * f))};
    }
  } else if (target == pixels_) {
    return GetPicture();
  }
  if (auto copy = Cache().Copy(key_, target)) return copy;
  std::shared_ptr<const platform::Picture> source = Cache().AtLeast(key_, target);
  if (!source) source = GetPicture();
  if (!source) return nullptr;
  if (source->PixelSize() == target) return source;
  std::shared_ptr<const platform::Picture> copy = source->Scaled(target);
  if (!copy) return source;
  Cache().Keep(DecodedPictures::kShownPool, key_, false, copy, pixels_);
  return copy;
}

std::shared_ptr<const platform::Picture> CPic::GetPrintPicture(Size wanted) {
  if (data_.empty()) return nullptr;
  if (largeGif_) return FirstImageAt(wanted, true);
  platform::DecodeFailure failure{};
  if (pixels_.cx <= 0 || pixels_.cy <= 0) {
    std::shared_ptr<const platform::Picture> picture = Decode(failure);
    if (failure == platform::DecodeFailure::kOutOfMemory) throw std::bad_alloc();
    if (!picture) return nullptr;
  }
  const Size target{std::clamp(wanted.cx, 1, pixels_.cx), std::clamp(wanted.cy, 1, pixels_.cy)};
  std::shared_ptr<const platform::Picture> picture;
  if (target == pixels_) {
    picture = Decode(failure);
  } else if (!(picture = Cache().Copy(key_, target))) {
    if (std::shared_ptr<const platform::Picture> source = Cache().AtLeast(key_, target)) {
      picture = source->Scaled(target);
      if (!picture) throw std::bad_alloc();
    } else {
      picture = platform::Picture::DecodeAtMost(data_, target, &failure);
      if (picture) ++g_decodeCount;
    }
    if (picture) Cache().Keep(DecodedPictures::kDecodedPool, key_, false, picture, pixels_);
  }
  if (!picture && failure == platform::DecodeFailure::kOutOfMemory) throw std::bad_alloc();
  return picture;
}

Size CPic::GetSizeOnDC(const DeviceContext& dc) const { return dc.HIMETRICtoLP(natural_); }

int CPic::Draw(DeviceContext& dc, int x, int y) { return Render(PictureDrawParams(dc, x, y)); }

int CPic::Render(const PictureDrawParams& params) {
  if (data_.empty() || !params.dc || natural_.cx <= 0 || natural_.cy <= 0) return 0;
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
  // The printer gets the picture at the resolution its printed size needs
  // (the printer's, up to kPrintPictureDpi); the screen a copy of the size
  // the whole picture is shown at. A picture the printer cannot be given
  // for lack of memory stops the job (std::bad_alloc), never leaves a gap.
  auto shown = [](std::int64_t drawn, int whole, int part) {
    const std::int64_t size = (drawn * whole + part - 1) / part;
    return static_cast<int>(std::clamp<std::int64_t>(size, 1, INT32_MAX));
  };
  std::shared_ptr<const platform::Picture> decoded;
  const bool printing = textcore::OutputTarget == textcore::kOutputPrinter;
  if (printing) {
    const platform::DeviceCaps caps = dc.GetDeviceCaps();
    auto needed = [](int pixels, int dpi) {
      if (dpi <= kPrintPictureDpi) return std::int64_t{pixels};
      return (std::int64_t{pixels} * kPrintPictureDpi + dpi - 1) / dpi;
    };
    try {
      decoded = GetPrintPicture(Size{shown(needed(dw, caps.logPixelsX), pictureWidth_, sourceWidth),
                                     shown(needed(dh, caps.logPixelsY), pictureHeight_, sourceHeight)});
    } catch (const std::bad_alloc&) {
      dc.RestoreDC(saved);
      throw;
    }
  } else {
    decoded = GetScreenPicture(Size{shown(dw, pictureWidth_, sourceWidth), shown(dh, pictureHeight_, sourceHeight)});
  }
  if (!decoded) {
    dc.RestoreDC(saved);
    return 0;
  }
  const platform::Picture* picture = decoded.get();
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
    // On the printer a bitmap refused for lack of memory stops the job.
    platform::Bitmap bitmap;
    if (static_cast<std::int64_t>(W) * H <= kMaxOffScreenPixels) {
      try {
        bitmap = platform::Bitmap(W, H, 0x00FFFFFF);
      } catch (const std::bad_alloc&) {
        if (printing) {
          dc.RestoreDC(saved);
          throw;
        }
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
  StartLoad();
  std::uint16_t tag = 0;
  ar >> tag;
  if (tag != kSerialTag) throw textcore::CArchiveException(textcore::CArchiveException::generic);
  std::uint32_t count = 0;
  ar >> count;
  if (count == 0) return;
  if (count > ar.BytesLeft()) throw textcore::CArchiveException(textcore::CArchiveException::endOfFile);
  std::vector<std::uint8_t> bytes(count);
  ar.ReadExact(bytes.data(), count);
  SetData(std::move(bytes));
  if (!Measure()) FreeData();
}

}  // namespace pageview
