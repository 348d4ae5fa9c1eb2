// The user settings kept in the profile, section "SysInfo":
//
//   "SysInfoSave"     AppSettings, 5292 bytes, scrambled with its own key
//   "OtherRqSaveInfo" AppSettingsExtra, 348 bytes, scrambled with its own key
//   "StrInfoSave"     RecentStringLists, the seven recent-string lists
//
// Both settings records are their stored blobs: every field sits at its
// stored offset (checked below), so a record is saved and restored by copying
// its bytes. Numbers are little-endian, as the program has always stored them.
//
// One program-wide instance of each lives from start-up to exit
// (theAppSettings, theAppSettingsExtra, theRecentStrings); LoadAppSettings()
// fills them at start-up and SaveAppSettings() writes them back at exit.
// Holding Shift at start-up keeps the built-in defaults of the two settings
// records, holding it at exit leaves their stored values as they were; the
// recent lists are read and written in both cases.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "textcore/font_slot.h"

namespace platform {
class ProfileStore;
}

namespace document {

static_assert(std::endian::native == std::endian::little,
              "the settings records are stored as their little-endian bytes");

using textcore::FontSlot;

constexpr std::uint32_t kSettingsMagic = 0xEFADD0C4;
constexpr std::uint32_t kExtraKeyMask = 0x3E8A2F6;  // key of the second record = tick count ^ mask

// Profile names (ASCII, so the same in GBK).
inline constexpr std::string_view kSettingsSection = "SysInfo";
inline constexpr std::string_view kAppSettingsEntry = "SysInfoSave";
inline constexpr std::string_view kAppSettingsExtraEntry = "OtherRqSaveInfo";
inline constexpr std::string_view kRecentStringsEntry = "StrInfoSave";

// One quick symbol: the font kind and the GBK character with its lead byte in
// the low byte. A kind of 5 to 8 names a symbol of Western slot kind + 16.
struct QuickSymbol {
  std::uint16_t fontKind = 0;
  std::uint16_t character = 0;
};
static_assert(sizeof(QuickSymbol) == 4);

constexpr std::size_t kQuickSymbolCount = 19;  // entry 0: the symbol inserted last
using QuickSymbolTable = std::array<QuickSymbol, kQuickSymbolCount>;

// The application settings. Fields whose meaning belongs to the windows that
// use them are named after what they hold where that is known, otherwise after
// their stored offset.
struct AppSettings {
  static constexpr std::size_t kSize = 5292;

  AppSettings();  // the built-in defaults

  std::uint32_t objectHeader = 0;                 // 0: no meaning in the stored value
  std::uint32_t magic = kSettingsMagic;           // 4: stored unscrambled
  textcore::ChineseFontSlotTable chineseFonts{};  // 8: 52 slots
  textcore::WesternFontSlotTable westernFonts{};  // 3232: 25 slots
  std::array<std::uint8_t, 2> reserved4782{};     // 4782
  std::uint32_t key = 0;                          // 4784: scrambling key, stored unscrambled
  std::int32_t windowLayout = 1;                  // 4788: document window layout; 1 the page window alone
  std::int32_t textAreaOnly = 0;                  // 4792: text-area-only mode of new documents
  std::int32_t pageSpacingOuter = 10;             // 4796: spacing around the pages
  std::int32_t pageSpacingInner = 5;              // 4800: spacing around the pages
  std::int32_t pageWindowSetting4804 = 1;         // 4804
  std::int32_t pageFrameRuler = 25;               // 4808: page-window frame and ruler
  std::int32_t pageWindowSetting4812 = 1;         // 4812
  std::int32_t pageWindowSetting4816 = 1;         // 4816
  std::int32_t option4820 = 1;                    // 4820
  std::int32_t reformAfterReading = 1;            // 4824: lay out RTF, DOC, HTM... after reading them
  std::int32_t backupCount = 1;                   // 4828: backup files kept at a save, at most 10
  std::int32_t backupEverySave = 0;               // 4832
  std::int32_t storageMode = 0;                   // 4836: storage mode of saving, 0 to 3
  std::int32_t startupOption = 1;                 // 4840
  // 4844: tab page last shown: print properties, page setup, symbols, file
  // dialog and two further dialogs.
  std::array<std::int32_t, 6> lastTabPages{};
  std::int32_t pageWindowSetting4868 = 1000;           // 4868
  std::int32_t pageWindowSetting4872 = 1000;           // 4872
  std::int32_t pageZoom = 0;                           // 4876: page-window zoom setting
  std::int32_t autoSaveIntervalMs = 480000;            // 4880: 0 = off
  std::int32_t newDocumentTemplateMode = -3;           // 4884: template mode of the new-document command
  std::array<char, 260> newDocumentTemplate{};         // 4888: template path for new documents, zero-terminated
  QuickSymbolTable quickSymbols{};                     // 5148
  std::int32_t lineEngineSetting = 0x8000;             // 5224
  std::int32_t filePicturePreviewMode = 12;            // 5228: the file dialog's picture placement
  std::int32_t filePreviewAmount = 1;                  // 5232: preview bytes in thousands, 1 to 5
  std::array<std::int32_t, 4> fileSearchSelections{};  // 5236: search text, folder, pattern, period
  std::int32_t fileSearchSubfolders = 1;               // 5252
  std::int32_t fileSearchMatchCase = 0;                // 5256
  std::int32_t fileFilterIndex = -1;                   // 5260: file type of the next file dialog
  std::int32_t dialogSetting5264 = 1;                  // 5264
  std::int32_t defaultViewSetting5268 = 1;             // 5268: applied to documents
  std::int32_t defaultViewSetting5272 = 1;             // 5272: applied to documents
  std::int32_t defaultViewSetting5276 = 0;             // 5276
  std::int32_t objectSetting5280 = 20;                 // 5280
  std::int32_t objectSetting5284 = 50;                 // 5284
  std::int32_t objectSetting5288 = -1;                 // 5288

  // Clears both font slot tables and copies the built-in defaults into them.
  void FillDefaultFontSlots();
  // The built-in default table, Western (1550 bytes) or Chinese (3224 bytes),
  // for the font mapping dialog. Returns the bytes written: 0 when `out` is
  // smaller than the table (nothing is written then).
  static std::size_t GetDefaultFontMap(std::span<std::uint8_t> out, bool western);
  static const textcore::ChineseFontSlotTable& DefaultChineseFonts();
  static const textcore::WesternFontSlotTable& DefaultWesternFonts();
  // The 76-byte built-in quick-symbol table.
  static const QuickSymbolTable& GetDefaultQuickSymbols();

  // The stored value: the record's bytes scrambled with `key`, with the magic
  // at offset 4 and the key at offset 4784 unscrambled.
  std::vector<std::uint8_t> ToStoredBlob(std::uint32_t key) const;
  // Takes a stored value when it is exactly kSize bytes with the magic at
  // offset 4: unscrambles it with its key and copies it over this record
  // (the object header excepted). Otherwise returns false and changes nothing.
  bool FromStoredBlob(std::span<const std::uint8_t> blob);
};

// The second settings record.
struct AppSettingsExtra {
  static constexpr std::size_t kSize = 348;

  AppSettingsExtra() = default;  // the defaults below

  std::uint32_t magic = kSettingsMagic;  // 0: stored unscrambled
  // 4: the saved main-window placement "%u,%u,%u,%u,%u" (maximised, left,
  // top, right, bottom), zero-terminated.
  std::array<char, 45> windowPlacement{};
  std::array<char, 7> passwordDialogText{};  // 49: zero-terminated
  std::uint32_t key = 0;                     // 56: scrambling key, stored unscrambled
  std::uint16_t textFontValue1 = 784;        // 60: text-window font value 1
  std::uint16_t textFontValue2 = 1049;       // 62: text-window font value 2
  std::int32_t textViewSetting64 = 7;        // 64
  std::int32_t textViewToggle68 = 0;         // 68
  std::int32_t textViewToggle72 = 1;         // 72
  std::int32_t textViewToggle76 = 1;         // 76
  std::int32_t textViewToggle80 = 1;         // 80
  std::int32_t passwordTableSetting = 0;     // 84
  std::array<char, 256> area88{};            // 88: kept as stored; zero in a fresh record
  std::int32_t textViewSetting344 = 0;       // 344: kept as stored; zero in a fresh record

  // The stored value: the record's bytes scrambled with `key`, with the magic
  // at offset 0 and the key at offset 56 unscrambled.
  std::vector<std::uint8_t> ToStoredBlob(std::uint32_t key) const;
  // Takes a stored value when it is exactly kSize bytes with the magic at
  // offset 0; otherwise returns false and changes nothing.
  bool FromStoredBlob(std::span<const std::uint8_t> blob);
};

// The stored offsets of the records.
static_assert(sizeof(AppSettings) == AppSettings::kSize);
static_assert(offsetof(AppSettings, magic) == 4);
static_assert(offsetof(AppSettings, chineseFonts) == 8);
static_assert(offsetof(AppSettings, westernFonts) == 3232);
static_assert(offsetof(AppSettings, key) == 4784);
static_assert(offsetof(AppSettings, windowLayout) == 4788);
static_assert(offsetof(AppSettings, lastTabPages) == 4844);
static_assert(offsetof(AppSettings, autoSaveIntervalMs) == 4880);
static_assert(offsetof(AppSettings, newDocumentTemplate) == 4888);
static_assert(offsetof(AppSettings, quickSymbols) == 5148);
static_assert(offsetof(AppSettings, lineEngineSetting) == 5224);
static_assert(offsetof(AppSettings, fileSearchSelections) == 5236);
static_assert(offsetof(AppSettings, fileFilterIndex) == 5260);
static_assert(offsetof(AppSettings, objectSetting5288) == 5288);
static_assert(sizeof(AppSettingsExtra) == AppSettingsExtra::kSize);
static_assert(offsetof(AppSettingsExtra, windowPlacement) == 4);
static_assert(offsetof(AppSettingsExtra, passwordDialogText) == 49);
static_assert(offsetof(AppSettingsExtra, key) == 56);
static_assert(offsetof(AppSettingsExtra, textFontValue1) == 60);
static_assert(offsetof(AppSettingsExtra, textViewSetting64) == 64);
static_assert(offsetof(AppSettingsExtra, passwordTableSetting) == 84);
static_assert(offsetof(AppSettingsExtra, area88) == 88);
static_assert(offsetof(AppSettingsExtra, textViewSetting344) == 344);
static_assert(std::is_trivially_copyable_v<AppSettings> && std::is_trivially_copyable_v<AppSettingsExtra>);

// The seven recent-string lists. List 0 holds the profile-file names and
// starts with "EFAD2000.PRO"; lists 1 to 3 the recent entries of the file
// dialog's pages; the others are kept as they are.
struct RecentStringLists {
  static constexpr std::size_t kListCount = 7;

  RecentStringLists();

  std::array<std::vector<std::string>, kListCount> lists;

  // The stored value: magic, total byte length, list count 7, then per list
  // a 32-bit string count and each string as a 32-bit length and its bytes.
  std::vector<std::uint8_t> ToStoredBlob() const;
  // Reads a stored value. A value of 11 bytes or less, without the magic,
  // whose stored total is not its length or whose list count is not 7 is
  // ignored whole (false). Otherwise the lists are read in order, each
  // replacing its list; a count or length out of range ends the reading there
  // and leaves the later lists as they were (still true).
  bool FromStoredBlob(std::span<const std::uint8_t> blob);
};

// The scrambling of the settings records and of the document file's scrambled
// segments: byte i is XORed with byte ((i + 1) mod 4) of the little-endian key.
// Applying it twice with the same key restores the bytes.
void XorWithKey(std::span<std::uint8_t> bytes, std::uint32_t key);
// The XOR fold of a byte block into 32 bits: byte i goes into accumulator
// byte (i mod 4); the accumulator is read little-endian ("abc" → 0x00636261).
std::uint32_t XorFoldChecksum(std::span<const std::uint8_t> bytes);

// Called when the stored font slots are not taken, to adapt the default slots
// to the installed fonts.
using FontEnumerator = std::function<void(AppSettings&)>;

// Reads the recent lists, then, unless `shiftDown`, the two settings records
// from the profile. A missing or damaged record keeps its defaults; when the
// application settings keep theirs (Shift held included), `enumerateFonts`
// (if any) adapts their font slots. Nothing is reported.
void LoadAppSettings(platform::ProfileStore& profile, AppSettings& settings, AppSettingsExtra& extra,
                     RecentStringLists& recent, bool shiftDown, const FontEnumerator& enumerateFonts);
// Writes the recent lists, then, unless `shiftDown`, both settings records
// scrambled with keys made from `tickCount`. A failed write is not reported.
void SaveAppSettings(platform::ProfileStore& profile, const AppSettings& settings, const AppSettingsExtra& extra,
                     const RecentStringLists& recent, bool shiftDown, std::uint32_t tickCount);

void LoadRecentStrings(platform::ProfileStore& profile, RecentStringLists& recent);
void SaveRecentStrings(platform::ProfileStore& profile, const RecentStringLists& recent);

// The faces the program stands in for Chinese slots whose face is not
// installed, kept apart from what the user chose: a slot holds the face the
// program chose while the program runs, and the stored settings hold the face
// the slot had before (the user's choice, or the built-in face), so the next
// start chooses again from the faces installed then.
class ChineseFaceStandIns {
 public:
  // Slot `slot` of `table` takes `face`, chosen by the program.
  void StandIn(std::span<textcore::FontSlot> table, std::size_t slot, std::string_view face);
  // The user chose the slot's face: it is stored as it is.
  void UserChose(std::size_t slot);
  void Clear() { ownFaces_ = {}; }
  bool IsStandIn(std::size_t slot) const { return slot < ownFaces_.size() && ownFaces_[slot].has_value(); }
  // The settings as they are stored: the slots the program chose for with
  // the faces they held before.
  AppSettings Stored(const AppSettings& settings) const;

 private:
  std::array<std::optional<std::string>, textcore::kChineseFontSlotCount> ownFaces_{};
};

// The program-wide instances.
extern ChineseFaceStandIns theChineseFaceStandIns;
extern AppSettings theAppSettings;
extern AppSettingsExtra theAppSettingsExtra;
extern RecentStringLists theRecentStrings;

// The application's font enumeration, used by the start-up load below.
void SetFontEnumerator(FontEnumerator enumerator);

// Start-up and exit: the program-wide instances against the current profile,
// with the Shift key's state and the system tick count of the moment.
void LoadAppSettings();
void SaveAppSettings();

// The line engine draws the font slots with the faces the settings map them
// to: copies both slot tables of theAppSettings to the engine's.
void ApplyFontMapping();

}  // namespace document
