/*
 * Turns the program's settings and recent-string lists into byte blobs for the profile and back,
 * and supplies the built-in font and symbol tables. On saving, a record's raw bytes are scrambled
 * with a key that is then written in the clear beside a magic number; loading checks size and
 * magic, then unscrambles a copy before touching the record. The recent lists travel unscrambled
 * as counted strings. Loading at start-up must come before saving at exit, because both work on
 * the same program-wide instances. Font faces substituted while running are swapped back for the
 * earlier ones on the copy that is saved.
 */
#include "document/files/settings_blobs.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "platform/byte_order.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/profile_store.h"
#include "textcore/archive.h"
#include "textcore/line_renderer.h"

namespace document {

namespace {

// These offsets must follow the record layouts in the header: the blob functions patch and read
// the magic and key by position, not through the struct members.
constexpr std::size_t kAppSettingsMagicOffset = 4;
constexpr std::size_t kAppSettingsKeyOffset = 4784;
constexpr std::size_t kExtraMagicOffset = 0;
constexpr std::size_t kExtraKeyOffset = 56;

// The longest string and the most strings a recent list may store: the
// reader takes no more, so the writer keeps within them too.
constexpr std::size_t kMaxRecentCount = 0x7FFF;
constexpr std::size_t kMaxRecentLength = 0x7FFF;

// A raw copy, valid only for trivially copyable records; the header asserts that for both settings
// records.
template <typename Record>
std::vector<std::uint8_t> BytesOf(const Record& record) {
  std::vector<std::uint8_t> bytes(sizeof(Record));
  std::memcpy(bytes.data(), &record, sizeof(Record));
  return bytes;
}

// A zero-terminated text field read from a stored value always ends in its
// terminator, so no reader can run past the field.
template <std::size_t N>
void Terminate(std::array<char, N>& field) {
  field[N - 1] = '\0';
}

// Position is the slot number. The first 26 names carry a letter, and from index 26 on the name is
// just the slot number plus one, so index 26 is "字体27".
const char* const kChineseDisplayNames[textcore::kChineseFontSlotCount] = {
    "S:宋体", "F:仿宋", "K:楷体", "H:黑体", "B:标宋", "L:隶书", "X:行楷", "W:魏碑", "A:细园", "C:隶变", "D:大黑",
    "E:姚体", "G:美黑", "I:宋繁", "J:仿繁", "M:楷繁", "N:黑繁", "O:园繁", "P:综艺", "Q:变繁", "R:大繁", "T:魏繁",
    "U:粗楷", "V:琥珀", "Y:中园", "Z:粗园", "字体27", "字体28", "字体29", "字体30", "字体31", "字体32", "字体33",
    "字体34", "字体35", "字体36", "字体37", "字体38", "字体39", "字体40", "字体41", "字体42", "字体43", "字体44",
    "字体45", "字体46", "字体47", "字体48", "字体49", "字体50", "字体51", "字体52",
};

struct WesternDefault {
  const char* face;
  const char* display;
};

// The order matters, because slots are addressed by index. The last four entries are slots 21 to
// 24, which quick-symbol kinds 5 to 8 reach by adding 16: kind 5 gives slot 21, "Symbol".
const WesternDefault kWesternDefaults[textcore::kWesternFontSlotCount] = {
    {"Times New Roman", "0:变宽西体0"},
    {"Courier New", "1:变宽西体1"},
    {"Arial", "2:变宽西体2"},
    {"Verdana", "3:变宽西体3"},
    {"Times New Roman", "4:变宽西体4"},
    {"Comic Sans MS", "5:变宽西体5"},
    {"Times New Roman", "6:变宽西体6"},
    {"Times New Roman", "7:变宽西体7"},
    {"Times New Roman", "8:变宽西体8"},
    {"Times New Roman", "9:变宽西体9"},
    {"宋体", "K:标准西体"},
    {"宋体", "A:定宽西体A"},
    {"黑体", "B:定宽西体B"},
    {"楷体_GB2312", "C:定宽西体C"},
    {"仿宋_GB2312", "D:定宽西体D"},
    {"Courier New", "E:定宽西体E"},
    {"Arial", "F:定宽西体F"},
    {"Verdana", "G:定宽西体G"},
    {"Comic Sans MS", "H:定宽西体H"},
    {"Times New Roman", "I:定宽西体I"},
    {"Times New Roman", "J:定宽西体J"},
    {"Symbol", "R:西体符号1"},
    {"Wingdings", "S:西体符号2"},
    {"Wingdings 2", "T:西体符号3"},
    {"Wingdings 3", "U:西体符号4"},
};

// One entry fewer than the table it fills, since table entry 0 has no built-in symbol; string i -
// 1 becomes entry i.
const char* const kQuickSymbols[kQuickSymbolCount - 1] = {
    "！", "、", "，", "．", "：", "；", "？", "“", "”", "。", "％", "◆", "●", "№", "※", "★", "▲", "￥",
};

}  // namespace

// ---------------------------------------------------------------------------
// Scrambling

void XorWithKey(std::span<std::uint8_t> bytes, std::uint32_t key) {
  std::uint8_t k[4];
  platform::StoreLe32(k, key);
  // The key phase starts at the span's first byte, so both passes must begin at the same place.
  // With key 0x04030201, k is {1, 2, 3, 4}: byte 0 is XORed with 2, byte 2 with 4 and byte 3 with
  // 1.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= k[(i + 1) % 4];
}

std::uint32_t XorFoldChecksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t acc[4] = {0, 0, 0, 0};
  // Bytes four apart cancel when equal: "abcda" gives 0x00636200, because the second "a" clears
  // the first. An empty block gives 0.
  for (std::size_t i = 0; i < bytes.size(); ++i) acc[i % 4] ^= bytes[i];
  return platform::LoadLe32(acc);
}

// ---------------------------------------------------------------------------
// AppSettings

const textcore::ChineseFontSlotTable& AppSettings::DefaultChineseFonts() {
  // A function-local static is built on first use, so a global AppSettings can be constructed at
  // start-up without depending on the order of other globals.
  static const textcore::ChineseFontSlotTable table = [] {
    textcore::ChineseFontSlotTable t{};
    const std::string face = platform::G("宋体");
    for (std::size_t i = 0; i < t.size(); ++i) {
      // Every Chinese slot starts with the same face; only the display names differ.
      t[i].SetFace(face);
      t[i].SetDisplay(platform::G(kChineseDisplayNames[i]));
    }
    return t;
  }();
  return table;
}

const textcore::WesternFontSlotTable& AppSettings::DefaultWesternFonts() {
  static const textcore::WesternFontSlotTable table = [] {
    textcore::WesternFontSlotTable t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      t[i].SetFace(platform::G(kWesternDefaults[i].face));
      t[i].SetDisplay(platform::G(kWesternDefaults[i].display));
    }
    return t;
  }();
  return table;
}

const QuickSymbolTable& AppSettings::GetDefaultQuickSymbols() {
  static const QuickSymbolTable table = [] {
    QuickSymbolTable t{};
    // Starting at 1 leaves entry 0 zeroed until a symbol has been inserted.
    for (std::size_t i = 1; i < t.size(); ++i) {
      std::string gbk = platform::G(kQuickSymbols[i - 1]);
      auto lead = static_cast<std::uint8_t>(gbk[0]);
      auto trail = static_cast<std::uint8_t>(gbk[1]);
      // The lead byte goes low, so the value in little-endian memory reads as the GBK text: "！" is
      // A3 A1 and becomes 0xA1A3.
      t[i] = {1, static_cast<std::uint16_t>(lead | trail << 8)};
    }
    return t;
  }();
  return table;
}

AppSettings::AppSettings() {
  // The other fields already hold the defaults from their member initialisers; only these tables
  // need filling here.
  FillDefaultFontSlots();
  quickSymbols = GetDefaultQuickSymbols();
}

void AppSettings::FillDefaultFontSlots() {
  chineseFonts = DefaultChineseFonts();
  westernFonts = DefaultWesternFonts();
}

std::size_t AppSettings::GetDefaultFontMap(std::span<std::uint8_t> out, bool western) {
  const void* table = western ? static_cast<const void*>(DefaultWesternFonts().data())
                              : static_cast<const void*>(DefaultChineseFonts().data());
  std::size_t size = western ? sizeof(textcore::WesternFontSlotTable) : sizeof(textcore::ChineseFontSlotTable);
  // The size is checked before copying, so a short buffer is left untouched. Both tables use 62
  // bytes a slot: 52 slots make 3224 bytes and 25 make 1550.
  if (out.size() < size) return 0;
  std::memcpy(out.data(), table, size);
  return size;
}

std::vector<std::uint8_t> AppSettings::ToStoredBlob(std::uint32_t scrambleKey) const {
  std::vector<std::uint8_t> blob = BytesOf(*this);
  // The whole record is scrambled first and the magic and key are written over the result
  // afterwards. In the other order they would be scrambled too, and the reader could neither
  // recognise the blob nor find its key.
  XorWithKey(blob, scrambleKey);
  platform::StoreLe32(blob.data() + kAppSettingsMagicOffset, kSettingsMagic);
  platform::StoreLe32(blob.data() + kAppSettingsKeyOffset, scrambleKey);
  return blob;
}

bool AppSettings::FromStoredBlob(std::span<const std::uint8_t> blob) {
  // The size test comes first, so the loads at fixed offsets stay inside the blob.
  if (blob.size() != kSize || platform::LoadLe32(blob, kAppSettingsMagicOffset) != kSettingsMagic) return false;
  std::vector<std::uint8_t> plain(blob.begin(), blob.end());
  XorWithKey(plain, platform::LoadLe32(blob, kAppSettingsKeyOffset));
  // Everything but the object header at offset 0.
  std::memcpy(reinterpret_cast<std::uint8_t*>(this) + 4, plain.data() + 4, kSize - 4);
  // The magic was stored in the clear, so unscrambling garbled it. The key member is garbled the
  // same way, but ToStoredBlob overwrites its bytes in the blob and does not read the member.
  magic = kSettingsMagic;
  for (auto& slot : chineseFonts) {
    Terminate(slot.faceName);
    Terminate(slot.displayName);
  }
  for (auto& slot : westernFonts) {
    Terminate(slot.faceName);
    Terminate(slot.displayName);
  }
  Terminate(newDocumentTemplate);
  return true;
}

// ---------------------------------------------------------------------------
// AppSettingsExtra

std::vector<std::uint8_t> AppSettingsExtra::ToStoredBlob(std::uint32_t scrambleKey) const {
  std::vector<std::uint8_t> blob = BytesOf(*this);
  XorWithKey(blob, scrambleKey);
  platform::StoreLe32(blob.data() + kExtraMagicOffset, kSettingsMagic);
  platform::StoreLe32(blob.data() + kExtraKeyOffset, scrambleKey);
  return blob;
}

bool AppSettingsExtra::FromStoredBlob(std::span<const std::uint8_t> blob) {
  if (blob.size() != kSize || platform::LoadLe32(blob, kExtraMagicOffset) != kSettingsMagic) return false;
  std::vector<std::uint8_t> plain(blob.begin(), blob.end());
  XorWithKey(plain, platform::LoadLe32(blob, kExtraKeyOffset));
  // This record has no object header, so it is copied from offset 0; the magic garbled by the
  // unscrambling is restored next.
  std::memcpy(reinterpret_cast<std::uint8_t*>(this), plain.data(), kSize);
  magic = kSettingsMagic;
  Terminate(windowPlacement);
  Terminate(passwordDialogText);
  return true;
}

// ---------------------------------------------------------------------------
// RecentStringLists

RecentStringLists::RecentStringLists() { lists[0].push_back("EFAD2000.PRO"); }

std::vector<std::uint8_t> RecentStringLists::ToStoredBlob() const {
  std::vector<std::uint8_t> out;
  platform::AppendLe32(out, kSettingsMagic);
  platform::AppendLe32(out, 0);  // the total, filled in below
  platform::AppendLe32(out, static_cast<std::uint32_t>(kListCount));
  for (const auto& list : lists) {
    // A string or a count beyond what the reader takes would end the reading
    // at this list next time and lose every later list: such strings are left
    // out of the stored value.
    std::vector<std::string_view> kept;
    for (const auto& s : list) {
      // Counts only strings that were kept, so overlong ones do not use up places.
      if (kept.size() == kMaxRecentCount) break;
      if (s.size() <= kMaxRecentLength) kept.push_back(s);
    }
    platform::AppendLe32(out, static_cast<std::uint32_t>(kept.size()));
    for (std::string_view s : kept) textcore::AppendStringToBlob(out, s);
  }
  // The total covers the 12 leading bytes as well. Seven empty lists give 12 + 7 * 4 = 40.
  platform::StoreLe32(out.data() + 4, static_cast<std::uint32_t>(out.size()));
  return out;
}

bool RecentStringLists::FromStoredBlob(std::span<const std::uint8_t> blob) {
  // At least 12 bytes are needed for the three header numbers; the length test guards the loads
  // after it.
  if (blob.size() <= 11 || platform::LoadLe32(blob, 0) != kSettingsMagic ||
      platform::LoadLe32(blob, 4) != blob.size() || platform::LoadLe32(blob, 8) != kListCount) {
    return false;
  }
  std::size_t position = 12;
  for (auto& list : lists) {
    // Reading into a temporary keeps a list that breaks off halfway from replacing the current
    // one.
    std::vector<std::string> read;
    auto next = textcore::ReadStringArrayFromBlob(read, blob, position);
    if (!next) break;  // this list and the later ones stay as they were
    list = std::move(read);
    position = *next;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Loading and saving

void LoadRecentStrings(platform::ProfileStore& profile, RecentStringLists& recent) {
  // A missing or refused value leaves the lists as they are, which in a fresh object means the
  // built-in first entry.
  if (auto value = profile.GetBinary(kSettingsSection, kRecentStringsEntry)) recent.FromStoredBlob(*value);
}

void SaveRecentStrings(platform::ProfileStore& profile, const RecentStringLists& recent) {
  std::vector<std::uint8_t> blob;
  try {
    blob = recent.ToStoredBlob();
  } catch (const std::bad_alloc&) {
    return;  // no memory for the value: the stored lists stay as they were
  }
  profile.WriteBinary(kSettingsSection, kRecentStringsEntry, blob);
}

void LoadAppSettings(platform::ProfileStore& profile, AppSettings& settings, AppSettingsExtra& extra,
                     RecentStringLists& recent, bool shiftDown, const FontEnumerator& enumerateFonts) {
  LoadRecentStrings(profile, recent);
  if (shiftDown) {
    if (enumerateFonts) enumerateFonts(settings);
    return;
  }
  auto value = profile.GetBinary(kSettingsSection, kAppSettingsEntry);
  // A refused blob has changed nothing, so the enumerator gets the settings as they were passed
  // in. A record that is taken keeps its stored slots and the enumerator is not called.
  if (!value || !settings.FromStoredBlob(*value)) {
    if (enumerateFonts) enumerateFonts(settings);
  }
  if (auto extraValue = profile.GetBinary(kSettingsSection, kAppSettingsExtraEntry)) {
    extra.FromStoredBlob(*extraValue);
  }
}

namespace {
// The value to store for a scrambled record: the stored one when it holds
// the same record (scrambled with its own key), so that settings that did not
// change leave the profile's file as it was; else the record scrambled with
// `key`.
template <class Record>
std::vector<std::uint8_t> StoredValueOf(const platform::ProfileStore& profile, std::string_view entry,
                                        const Record& record, std::size_t keyOffset, std::uint32_t key) {
  auto stored = profile.GetBinary(kSettingsSection, entry);
  // Keys differ from one save to the next, so blobs cannot be compared directly. Scrambling this
  // record with the stored blob's own key gives identical bytes exactly when the content, object
  // header included, is the same. The size test keeps the key load in range.
  if (stored && stored->size() == Record::kSize &&
      record.ToStoredBlob(platform::LoadLe32(*stored, keyOffset)) == *stored)
    return std::move(*stored);
  return record.ToStoredBlob(key);
}
}  // namespace

void SaveAppSettings(platform::ProfileStore& profile, const AppSettings& settings, const AppSettingsExtra& extra,
                     const RecentStringLists& recent, bool shiftDown, std::uint32_t tickCount) {
  SaveRecentStrings(profile, recent);
  // The recent lists are already written by now; only the two records are skipped.
  if (shiftDown) return;
  profile.WriteBinary(kSettingsSection, kAppSettingsEntry,
                      StoredValueOf(profile, kAppSettingsEntry, settings, kAppSettingsKeyOffset, tickCount));
  profile.WriteBinary(
      kSettingsSection, kAppSettingsExtraEntry,
      StoredValueOf(profile, kAppSettingsExtraEntry, extra, kExtraKeyOffset, tickCount ^ kExtraKeyMask));
}

// ---------------------------------------------------------------------------
// Faces the program chose

void ChineseFaceStandIns::StandIn(std::span<textcore::FontSlot> table, std::size_t slot, std::string_view face) {
  if (slot >= table.size()) return;
  if (slot < ownFaces_.size() && !ownFaces_[slot]) ownFaces_[slot] = std::string(table[slot].Face());
  table[slot].SetFace(face);
}

void ChineseFaceStandIns::UserChose(std::size_t slot) {
  // Forgets the recorded face only; the slot's current face in the settings is then what gets
  // stored.
  if (slot < ownFaces_.size()) ownFaces_[slot].reset();
}

AppSettings ChineseFaceStandIns::Stored(const AppSettings& settings) const {
  // Works on a copy, so the running program keeps its substituted faces.
  AppSettings stored = settings;
  for (std::size_t i = 0; i < ownFaces_.size(); ++i)
    if (ownFaces_[i]) stored.chineseFonts[i].SetFace(*ownFaces_[i]);
  return stored;
}

// ---------------------------------------------------------------------------
// The program-wide instances

ChineseFaceStandIns theChineseFaceStandIns;
AppSettings theAppSettings;
AppSettingsExtra theAppSettingsExtra;
RecentStringLists theRecentStrings;

namespace {
// Held in a function so that it exists whenever an enumerator is installed, even during static
// initialisation.
FontEnumerator& TheFontEnumerator() {
  static FontEnumerator enumerator;
  return enumerator;
}
}  // namespace

void SetFontEnumerator(FontEnumerator enumerator) { TheFontEnumerator() = std::move(enumerator); }

void LoadAppSettings() {
  // Cleared before loading: faces recorded against earlier settings would otherwise be put into
  // the slots at the next save.
  theChineseFaceStandIns.Clear();
  LoadAppSettings(platform::CurrentProfile(), theAppSettings, theAppSettingsExtra, theRecentStrings,
                  platform::IsShiftKeyDown(), TheFontEnumerator());
  // Comes last, so the engine receives the slots after any adaptation by the enumerator.
  ApplyFontMapping();
}

void ApplyFontMapping() {
  // These are copies: a later change to the settings' slots reaches the engine only when this runs
  // again.
  textcore::theChineseFontSlots = theAppSettings.chineseFonts;
  textcore::theWesternFontSlots = theAppSettings.westernFonts;
}

void SaveAppSettings() {
  // Saving the restored copy also lets the unchanged-record comparison see the earlier faces
  // instead of the substituted ones.
  SaveAppSettings(platform::CurrentProfile(), theChineseFaceStandIns.Stored(theAppSettings), theAppSettingsExtra,
                  theRecentStrings, platform::IsShiftKeyDown(), platform::TickCount());
}

}  // namespace document
