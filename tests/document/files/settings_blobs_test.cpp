/*
 * Tests how the settings records and the recent-string lists become byte blobs and come back,
 * first in memory, then through a profile store. Two small builders make records that differ from
 * the defaults, and records are compared as raw bytes once the fields that may differ between
 * saves are zeroed. The order runs from the key and checksum helpers, through default values and
 * stored offsets, to round trips, damaged input, and saving and loading under profile names.
 * Expected offsets, sizes and key values are written out as literals, so a change in record layout
 * shows up here as a failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/files/settings_blobs.h"
#include "platform/cp936.h"
#include "platform/key_state.h"
#include "platform/profile_store.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using document::AppSettings;
using document::AppSettingsExtra;
using document::RecentStringLists;
using platform::G;

namespace {

// Copies four bytes in the machine's byte order; memcpy avoids an unaligned or aliasing read
// through a cast pointer. There is no bounds check, so offset + 4 must not exceed the vector's
// size, which is why the offset tests assert the blob size before reading.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

// Overwrites four bytes in place without growing the vector, under the same bounds rule as U32.
void PutU32(std::vector<std::uint8_t>& b, std::size_t offset, std::uint32_t v) {
  std::memcpy(b.data() + offset, &v, 4);
}

// Takes the object's memory as it stands, padding included, so a comparison also covers fields
// that a test does not name. The offsets used on the result are therefore offsets in the object,
// and they match the ones used on stored blobs.
template <typename Record>
std::vector<std::uint8_t> RawBytes(const Record& r) {
  std::vector<std::uint8_t> b(sizeof(Record));
  std::memcpy(b.data(), &r, sizeof(Record));
  return b;
}

// The record's bytes without the fields that hold no meaning after a load
// (object header and key).
std::vector<std::uint8_t> Meaningful(const AppSettings& s) {
  auto b = RawBytes(s);
  // The magic at offset 4 is left in, so a load that lost it would still show as a difference.
  PutU32(b, 0, 0);
  PutU32(b, 4784, 0);
  return b;
}

// This record has no header to blank: its magic sits at offset 0 and stays in the comparison, and
// the key at 56 is the one field cleared.
std::vector<std::uint8_t> Meaningful(const AppSettingsExtra& s) {
  auto b = RawBytes(s);
  PutU32(b, 56, 0);
  return b;
}

// Builds the same record on every call, so tests can call it once to save and again to get the
// expected value. The changes are spread over the record: font slots in both tables, numbers, a
// text, a quick symbol and the last four bytes at 5288.
AppSettings ChangedSettings() {
  AppSettings s;
  s.chineseFonts[3].SetFace(G("黑体"));
  // An empty face is a legal stored value and has to come back empty, not as the slot's default.
  s.westernFonts[0].SetFace("");
  s.autoSaveIntervalMs = 0;
  s.backupCount = 7;
  s.lastTabPages[5] = 3;
  // Eleven bytes are the ten characters of the path plus its terminator.
  std::memcpy(s.newDocumentTemplate.data(), "C:\\T\\a.vtp", 11);
  s.quickSymbols[0] = {6, 0x4241};
  s.objectSetting5288 = 12345;
  return s;
}

// Counterpart of ChangedSettings for the smaller record; the 16 bytes copied first are 15
// characters and the terminator.
AppSettingsExtra ChangedExtra() {
  AppSettingsExtra e;
  std::memcpy(e.windowPlacement.data(), "1,10,20,800,600", 16);
  e.textFontValue1 = 1;
  e.textViewToggle80 = 0;
  e.area88[255] = 'z';
  e.textViewSetting344 = -9;
  return e;
}

}  // namespace

TEST(SettingsBlobsScramble, KeyBytesRotateAndTwiceRestores) {
  // Nine bytes are two full turns of the four-byte key plus one, so the wrap at byte 8 is covered.
  // XOR on zeros leaves the key pattern itself visible.
  std::vector<std::uint8_t> bytes(9, 0);
  document::XorWithKey(bytes, 0x44332211);
  // Byte 0 takes key byte 1, byte 1 key byte 2, byte 2 key byte 3, byte 3 key byte 0.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44, 0x11, 0x22}));
  document::XorWithKey(bytes, 0x44332211);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(9, 0));

  const std::uint8_t abc[] = {'a', 'b', 'c'};
  // The checksum XORs four-byte groups read low byte first, and a short last group counts as
  // padded with zeros: 'a', 'b', 'c' give 0x00636261.
  EXPECT_EQ(document::XorFoldChecksum(abc), 0x00636261u);
  const std::uint8_t five[] = {1, 2, 3, 4, 0x10};
  // The first group is 0x04030201 and the lone fifth byte is 0x00000010; XORed they give
  // 0x04030211.
  EXPECT_EQ(document::XorFoldChecksum(five), 0x04030211u);
  EXPECT_EQ(document::XorFoldChecksum({}), 0u);
}

TEST(SettingsBlobsDefaults, FontSlotsAndQuickSymbols) {
  AppSettings s;
  EXPECT_EQ(s.chineseFonts[0].Face(), G("宋体"));
  EXPECT_EQ(s.chineseFonts[0].Display(), G("S:宋体"));
  EXPECT_EQ(s.chineseFonts[25].Display(), G("Z:粗园"));
  // Slots up to 25 are labelled with a letter, later ones with their index plus one, so slot 26
  // reads 27 and the last slot, 51, reads 52.
  EXPECT_EQ(s.chineseFonts[26].Display(), G("字体27"));
  EXPECT_EQ(s.chineseFonts[51].Display(), G("字体52"));
  for (const auto& slot : s.chineseFonts) EXPECT_EQ(slot.Face(), G("宋体"));

  struct Western {
    int slot;
    const char* face;
    const char* display;
  };
  // The label's letter does not follow from the slot index: slot 10 is K, but 13 is C and 24 is U.
  // Samples are therefore spelled out instead of computed.
  for (const Western& w : {Western{0, "Times New Roman", "0:变宽西体0"}, Western{5, "Comic Sans MS", "5:变宽西体5"},
                           Western{10, "宋体", "K:标准西体"}, Western{13, "楷体_GB2312", "C:定宽西体C"},
                           Western{14, "仿宋_GB2312", "D:定宽西体D"}, Western{21, "Symbol", "R:西体符号1"},
                           Western{24, "Wingdings 3", "U:西体符号4"}}) {
    EXPECT_EQ(s.westernFonts[w.slot].Face(), G(w.face)) << w.slot;
    EXPECT_EQ(s.westernFonts[w.slot].Display(), G(w.display)) << w.slot;
  }

  // Expected characters from the system's GBK codec, lead byte low.
  const std::uint16_t expected[] = {0xa1a3, 0xa2a1, 0xaca3, 0xaea3, 0xbaa3, 0xbba3, 0xbfa3, 0xb0a1, 0xb1a1,
                                    0xa3a1, 0xa5a3, 0xf4a1, 0xf1a1, 0xeda1, 0xf9a1, 0xefa1, 0xf8a1, 0xa4a3};
  // Symbol 0 is the empty entry, with kind and character both 0. The 18 characters belong to
  // symbols 1 to 18, hence the index shifted by one in the loop.
  EXPECT_EQ(s.quickSymbols[0].fontKind, 0);
  EXPECT_EQ(s.quickSymbols[0].character, 0);
  for (int i = 1; i < 19; ++i) {
    EXPECT_EQ(s.quickSymbols[i].fontKind, 1) << i;
    EXPECT_EQ(s.quickSymbols[i].character, expected[i - 1]) << i;
  }
  // 76 bytes are 19 symbols of four bytes each, two for the kind and two for the character.
  EXPECT_EQ(std::memcmp(&AppSettings::GetDefaultQuickSymbols(), &s.quickSymbols, 76), 0);
}

TEST(SettingsBlobsDefaults, NumbersSitAtTheirStoredOffsets) {
  // With key 0 the stored value is the record's bytes as they are.
  const auto b = AppSettings().ToStoredBlob(0);
  ASSERT_EQ(b.size(), 5292u);
  // Values are signed so that defaults such as -1 and -3 can be written plainly; the magic has its
  // top bit set and needs the cast.
  struct Field {
    std::size_t offset;
    std::int32_t value;
  };
  for (const Field& f : {Field{4, static_cast<std::int32_t>(0xEFADD0C4)},
                         Field{4788, 1},
                         Field{4792, 0},
                         Field{4796, 10},
                         Field{4800, 5},
                         Field{4804, 1},
                         Field{4808, 25},
                         Field{4812, 1},
                         Field{4816, 1},
                         Field{4820, 1},
                         Field{4824, 1},
                         Field{4828, 1},
                         Field{4832, 0},
                         Field{4836, 0},
                         Field{4840, 1},
                         Field{4844, 0},
                         Field{4864, 0},
                         Field{4868, 1000},
                         Field{4872, 1000},
                         Field{4876, 0},
                         Field{4880, 480000},
                         Field{4884, -3},
                         Field{4888, 0},
                         Field{5224, 0x8000},
                         Field{5228, 12},
                         Field{5232, 1},
                         Field{5236, 0},
                         Field{5248, 0},
                         Field{5252, 1},
                         Field{5256, 0},
                         Field{5260, -1},
                         Field{5264, 1},
                         Field{5268, 1},
                         Field{5272, 1},
                         Field{5276, 0},
                         Field{5280, 20},
                         Field{5284, 50},
                         Field{5288, -1}}) {
    EXPECT_EQ(static_cast<std::int32_t>(U32(b, f.offset)), f.value) << "offset " << f.offset;
  }
  // The tables: slot 0 of each, and the quick symbol 1 ("！", kind 1).
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8])), G("宋体"));
  // A font slot takes 62 bytes, a 31-byte face followed by a 31-byte display name. The Chinese
  // table starts at 8 and its 52 slots end at 3232, where the Western table begins.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8 + 31])), G("S:宋体"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[3232])), "Times New Roman");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[3232 + 24 * 62 + 31])), G("U:西体符号4"));
  // The kind is the low half and the character the high half of the four bytes, so kind 1 with
  // character 0xA1A3 reads as 0xA1A30001.
  EXPECT_EQ(U32(b, 5152), 0xA1A30001u);

  const auto e = AppSettingsExtra().ToStoredBlob(0);
  ASSERT_EQ(e.size(), 348u);
  EXPECT_EQ(U32(e, 0), 0xEFADD0C4u);
  EXPECT_EQ(e[4], 0);
  EXPECT_EQ(e[49], 0);
  // Two 16-bit values share these four bytes, 784 in the low half and 1049 in the high half; the
  // shift binds tighter than the OR.
  EXPECT_EQ(U32(e, 60), 784u | 1049u << 16);
  for (const Field& f : {Field{64, 7}, Field{68, 0}, Field{72, 1}, Field{76, 1}, Field{80, 1}, Field{84, 0}}) {
    EXPECT_EQ(static_cast<std::int32_t>(U32(e, f.offset)), f.value) << "offset " << f.offset;
  }
}

TEST(SettingsBlobsDefaults, DefaultFontMapForTheMappingDialog) {
  std::vector<std::uint8_t> out(3224, 0xEE);
  // The Western table needs 25 slots of 62 bytes, 1550 in all, so a span one byte shorter is
  // refused with a return of 0.
  EXPECT_EQ(AppSettings::GetDefaultFontMap(std::span(out).first(1549), true), 0u);
  EXPECT_EQ(out[0], 0xEE);  // too small: nothing written
  ASSERT_EQ(AppSettings::GetDefaultFontMap(out, true), 1550u);
  EXPECT_EQ(std::memcmp(out.data(), AppSettings::DefaultWesternFonts().data(), 1550), 0);
  // The buffer is larger than the Western table here; the byte just past the copy must keep its
  // filler.
  EXPECT_EQ(out[1550], 0xEE);
  ASSERT_EQ(AppSettings::GetDefaultFontMap(out, false), 3224u);
  EXPECT_EQ(std::memcmp(out.data(), AppSettings::DefaultChineseFonts().data(), 3224), 0);

  // Slots changed in place come back with FillDefaultFontSlots.
  AppSettings s;
  s.chineseFonts[1].SetFace("x");
  s.westernFonts[24].SetDisplay("y");
  s.FillDefaultFontSlots();
  // Comparing the whole record shows that both tables are restored and that the refill disturbs
  // nothing else.
  EXPECT_EQ(Meaningful(s), Meaningful(AppSettings()));
}

TEST(SettingsBlobsStored, RoundTripAndTheKeyLeavesMagicAndKeyInTheClear) {
  const AppSettings changed = ChangedSettings();
  const auto one = changed.ToStoredBlob(0x12345678);
  // The second key differs from the first in a single bit, and both blobs must still load to the
  // same record, since each carries the key it was stored with.
  const auto two = changed.ToStoredBlob(0x12345678 ^ 0x1000);
  EXPECT_EQ(U32(one, 4), 0xEFADD0C4u);
  EXPECT_EQ(U32(one, 4784), 0x12345678u);
  EXPECT_NE(one, two);  // two saves at different ticks store different bytes
  // The slot names are not readable in the stored value.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&one[3232]), 5).find("Times"), std::string::npos);

  for (const auto* blob : {&one, &two}) {
    AppSettings loaded;
    ASSERT_TRUE(loaded.FromStoredBlob(*blob));
    EXPECT_EQ(Meaningful(loaded), Meaningful(changed));
    EXPECT_EQ(loaded.magic, document::kSettingsMagic);
    EXPECT_EQ(loaded.westernFonts[0].Face(), "");
    EXPECT_EQ(loaded.chineseFonts[3].Face(), G("黑体"));
  }

  const AppSettingsExtra extra = ChangedExtra();
  const auto stored = extra.ToStoredBlob(0xCAFEBABE);
  EXPECT_EQ(U32(stored, 0), 0xEFADD0C4u);
  EXPECT_EQ(U32(stored, 56), 0xCAFEBABEu);
  AppSettingsExtra loaded;
  ASSERT_TRUE(loaded.FromStoredBlob(stored));
  EXPECT_EQ(Meaningful(loaded), Meaningful(extra));
}

TEST(SettingsBlobsStored, WrongLengthOrMagicIsIgnoredAndDefaultsStay) {
  const auto good = ChangedSettings().ToStoredBlob(77);
  std::vector<std::vector<std::uint8_t>> bad;
  bad.emplace_back(good.begin(), good.end() - 1);  // 5291 bytes
  bad.push_back(good);
  bad.back().push_back(0);  // 5293 bytes
  bad.push_back(good);
  // Byte 5 is the second byte of the magic at offset 4, so this blob has the right length and
  // fails on the magic alone.
  bad.back()[5] ^= 1;  // magic broken
  bad.emplace_back();
  for (const auto& blob : bad) {
    AppSettings s;
    EXPECT_FALSE(s.FromStoredBlob(blob)) << blob.size();
    EXPECT_EQ(Meaningful(s), Meaningful(AppSettings()));
  }

  const auto goodExtra = ChangedExtra().ToStoredBlob(5);
  // Resizing cuts one byte off or appends a zero; the magic at the front is intact, so the length
  // alone must cause the refusal.
  for (std::size_t size : {347u, 349u}) {
    auto blob = goodExtra;
    blob.resize(size);
    AppSettingsExtra e;
    EXPECT_FALSE(e.FromStoredBlob(blob));
    EXPECT_EQ(Meaningful(e), Meaningful(AppSettingsExtra()));
  }
  auto noMagic = goodExtra;
  noMagic[0] = 0;
  AppSettingsExtra e;
  EXPECT_FALSE(e.FromStoredBlob(noMagic));
  // 784 is the default, while the refused blob was built with 1, so nothing of it was taken over.
  EXPECT_EQ(e.textFontValue1, 784);
}

TEST(SettingsBlobsStored, TextsWithoutTerminatorAreCutAtTheirField) {
  // A stored value written by something else: every byte 'A' (key 0 leaves
  // them as they are).
  std::vector<std::uint8_t> blob(5292, 'A');
  PutU32(blob, 4, 0xEFADD0C4);
  PutU32(blob, 4784, 0);
  AppSettings s;
  ASSERT_TRUE(s.FromStoredBlob(blob));
  // The face field has 31 bytes and the load must end it with a terminator, which leaves 30
  // characters. Without that, reading the text would run on into the next field.
  EXPECT_EQ(s.chineseFonts[51].Face(), std::string(30, 'A'));
  EXPECT_EQ(s.westernFonts[24].Display(), std::string(30, 'A'));
  EXPECT_EQ(s.newDocumentTemplate[259], '\0');

  std::vector<std::uint8_t> extraBlob(348, 'B');
  PutU32(extraBlob, 0, 0xEFADD0C4);
  PutU32(extraBlob, 56, 0);
  AppSettingsExtra e;
  ASSERT_TRUE(e.FromStoredBlob(extraBlob));
  // The placement text fills offsets 4 to 48 and the dialog text 49 to 55, so with a terminator
  // forced into the last byte they hold 44 and 6 characters.
  EXPECT_EQ(std::string(e.windowPlacement.data()), std::string(44, 'B'));
  EXPECT_EQ(std::string(e.passwordDialogText.data()), std::string(6, 'B'));
}

TEST(SettingsBlobsRecent, FreshListsStoreInFiftySixBytes) {
  const auto blob = RecentStringLists().ToStoredBlob();
  // The header is magic, total size 56 and list count 7. List 0 follows with a count of 1, a
  // length of 12 and the name. That makes 32 bytes, and the six empty lists add a four-byte zero
  // count each.
  std::vector<std::uint8_t> expected = {0xC4, 0xD0, 0xAD, 0xEF, 56, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 12, 0, 0, 0};
  for (char c : std::string("EFAD2000.PRO")) expected.push_back(static_cast<std::uint8_t>(c));
  expected.resize(56, 0);  // six empty lists
  EXPECT_EQ(blob, expected);
}

TEST(SettingsBlobsRecent, RoundTripReplacesEveryList) {
  RecentStringLists lists;
  lists.lists[0] = {"A.PRO", ""};
  lists.lists[1] = {G("文件一.vtd"), G("目录\\文件二.vtd")};
  // The string holds a zero byte followed by 'x'. It survives because strings are stored with a
  // length and not ended by a terminator.
  lists.lists[6] = {std::string("\0x", 2)};
  const auto blob = lists.ToStoredBlob();
  EXPECT_EQ(U32(blob, 4), blob.size());
  // 40 is the 12-byte header plus seven four-byte counts; each string then adds its bytes and a
  // four-byte length, so even the empty one costs four.
  EXPECT_EQ(blob.size(),
            40u + (5 + 4) + (0 + 4) + G("文件一.vtd").size() + 4 + G("目录\\文件二.vtd").size() + 4 + (2 + 4));

  RecentStringLists loaded;
  // The blob stores list 3 as empty, so the old entry has to vanish: loading replaces lists and
  // does not merge them.
  loaded.lists[3] = {"old"};
  ASSERT_TRUE(loaded.FromStoredBlob(blob));
  EXPECT_EQ(loaded.lists, lists.lists);
}

TEST(SettingsBlobsRecent, DamagedValueIsIgnoredWhole) {
  const auto good = RecentStringLists().ToStoredBlob();
  std::vector<std::vector<std::uint8_t>> bad;
  // Eleven bytes are one short of the 12-byte header.
  bad.emplace_back(good.begin(), good.begin() + 11);
  for (std::size_t offset : {0u, 4u, 8u}) {
    bad.push_back(good);
    bad.back()[offset] ^= 1;  // magic, total or list count
  }
  bad.push_back(good);
  bad.back().push_back(0);  // stored total no longer the length
  for (const auto& blob : bad) {
    RecentStringLists lists;
    // An entry that differs from the default shows that a refused blob leaves the caller's lists
    // alone and does not reset them.
    lists.lists[0] = {"kept"};
    EXPECT_FALSE(lists.FromStoredBlob(blob));
    EXPECT_EQ(lists.lists[0], std::vector<std::string>{"kept"});
  }
}

TEST(SettingsBlobsRecent, ACountOrLengthOutOfRangeEndsTheReadingAtItsList) {
  RecentStringLists source;
  for (auto& list : source.lists) list = {"new"};
  auto blob = source.ToStoredBlob();
  // Each list is 4 + 4 + 3 bytes; list 2's count is at 12 + 2 * 11.
  auto badCount = blob;
  PutU32(badCount, 12 + 2 * 11, 0x8000);
  auto badLength = blob;
  // List 3 starts at 12 + 3 * 11 = 45 with a valid count, and its first string length is at 49.
  // The damage is thus found inside the list, after reading of it has begun.
  PutU32(badLength, 12 + 3 * 11 + 4, 0x8000);

  // The number is the first list that keeps its old content. With the bad count lists 0 and 1
  // become new; with the bad length lists 0 to 2 do, and list 3 stays old as a whole. The load
  // still reports success.
  for (const auto& [damaged, firstKept] : {std::pair{badCount, 2}, std::pair{badLength, 3}}) {
    RecentStringLists lists;
    for (auto& list : lists.lists) list = {"old"};
    EXPECT_TRUE(lists.FromStoredBlob(damaged));
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(lists.lists[i], std::vector<std::string>{i < firstKept ? "new" : "old"}) << i;
    }
  }
}

TEST(SettingsBlobsRecent, AStringTooLongToReadBackIsNotStored) {
  RecentStringLists lists;
  // 0x8000 is the first length the reader refuses and 0x7FFF the longest it takes. If the long
  // string were written, reading would stop at list 1 and lose the lists after it, so saving drops
  // that string and keeps its neighbours.
  lists.lists[1] = {"a", std::string(0x8000, 'x'), "b"};
  lists.lists[2] = {std::string(0x7FFF, 'y')};
  lists.lists[5] = {"later"};
  RecentStringLists loaded;
  ASSERT_TRUE(loaded.FromStoredBlob(lists.ToStoredBlob()));
  EXPECT_EQ(loaded.lists[1], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(loaded.lists[2], lists.lists[2]);
  EXPECT_EQ(loaded.lists[5], std::vector<std::string>{"later"});  // later lists are not lost
}

TEST(SettingsBlobsProfile, SaveAndLoadThroughTheProfile) {
  platform::MemoryProfileStore profile;
  RecentStringLists recent;
  recent.lists[2] = {G("最近")};
  // The last two arguments are the Shift state and the number used as the key, passed in so that
  // the stored bytes are predictable.
  document::SaveAppSettings(profile, ChangedSettings(), ChangedExtra(), recent, false, 1000);
  auto stored = profile.GetBinary("SysInfo", "SysInfoSave");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 5292u);
  EXPECT_EQ(U32(*stored, 4784), 1000u);
  auto storedExtra = profile.GetBinary("SysInfo", "OtherRqSaveInfo");
  ASSERT_TRUE(storedExtra);
  // The second record's key is the same number XORed with a constant, 0x3E8A11E for 1000, so the
  // two blobs are not stored under the same key.
  EXPECT_EQ(U32(*storedExtra, 56), 1000u ^ 0x3E8A2F6u);
  EXPECT_TRUE(profile.GetBinary("SysInfo", "StrInfoSave"));

  AppSettings s;
  AppSettingsExtra e;
  RecentStringLists r;
  int enumerated = 0;
  document::LoadAppSettings(profile, s, e, r, false, [&](AppSettings&) { ++enumerated; });
  EXPECT_EQ(Meaningful(s), Meaningful(ChangedSettings()));
  EXPECT_EQ(Meaningful(e), Meaningful(ChangedExtra()));
  EXPECT_EQ(r.lists, recent.lists);
  EXPECT_EQ(enumerated, 0);  // stored slots taken: the fonts are not enumerated
}

// Settings saved again unchanged keep the stored values, key and all, so the
// profile is not written; a changed record is stored with the new key.
TEST(SettingsBlobsProfile, UnchangedSettingsAreNotWrittenAgain) {
  platform::MemoryProfileStore profile;
  RecentStringLists recent;
  recent.lists[2] = {G("最近")};
  document::SaveAppSettings(profile, ChangedSettings(), ChangedExtra(), recent, false, 1000);
  const int changes = profile.ChangeCount();
  // The new number 2000 would change both blobs' bytes even though the settings are equal. For the
  // count to stay put, the comparison has to disregard the key.
  document::SaveAppSettings(profile, ChangedSettings(), ChangedExtra(), recent, false, 2000);
  EXPECT_EQ(profile.ChangeCount(), changes);
  EXPECT_EQ(U32(*profile.GetBinary("SysInfo", "SysInfoSave"), 4784), 1000u);
  EXPECT_EQ(U32(*profile.GetBinary("SysInfo", "OtherRqSaveInfo"), 56), 1000u ^ 0x3E8A2F6u);

  AppSettings other = ChangedSettings();
  other.backupCount = 3;
  document::SaveAppSettings(profile, other, ChangedExtra(), recent, false, 3000);
  EXPECT_EQ(profile.ChangeCount(), changes + 1) << "the changed record alone";
  EXPECT_EQ(U32(*profile.GetBinary("SysInfo", "SysInfoSave"), 4784), 3000u);
  // The unchanged record keeps the key of the first save, so the profile now holds blobs from two
  // different saves. The load below works because each blob is read with its own key.
  EXPECT_EQ(U32(*profile.GetBinary("SysInfo", "OtherRqSaveInfo"), 56), 1000u ^ 0x3E8A2F6u);
  AppSettings s;
  AppSettingsExtra e;
  RecentStringLists r;
  document::LoadAppSettings(profile, s, e, r, false, {});
  EXPECT_EQ(Meaningful(s), Meaningful(other));
  EXPECT_EQ(Meaningful(e), Meaningful(ChangedExtra()));
}

TEST(SettingsBlobsProfile, ShiftKeepsTheBlobsOutButNotTheRecentLists) {
  platform::MemoryProfileStore profile;
  RecentStringLists recent;
  recent.lists[4] = {"x"};
  document::SaveAppSettings(profile, ChangedSettings(), ChangedExtra(), recent, false, 1);

  // Shift held at exit: the recent lists are written, the blobs keep their stored values.
  recent.lists[4] = {"y"};
  AppSettings other;
  other.backupCount = 3;
  // Both records differ from the stored ones, so the keys from the first save staying in place is
  // due to the Shift flag and not to the check for unchanged settings.
  document::SaveAppSettings(profile, other, AppSettingsExtra(), recent, true, 2);
  EXPECT_EQ(U32(*profile.GetBinary("SysInfo", "SysInfoSave"), 4784), 1u);
  EXPECT_EQ(U32(*profile.GetBinary("SysInfo", "OtherRqSaveInfo"), 56), 1u ^ 0x3E8A2F6u);

  // Shift held at start-up: defaults, fonts enumerated, recent lists read.
  AppSettings s;
  AppSettingsExtra e;
  RecentStringLists r;
  int enumerated = 0;
  document::LoadAppSettings(profile, s, e, r, true, [&](AppSettings& settings) {
    ++enumerated;
    settings.chineseFonts[1].SetFace(G("仿宋"));
  });
  EXPECT_EQ(enumerated, 1);
  EXPECT_EQ(s.chineseFonts[1].Face(), G("仿宋"));
  // 1 is the default; the stored blob holds 7 and the record from the skipped save held 3, so
  // neither reached the loaded settings.
  EXPECT_EQ(s.backupCount, 1);
  EXPECT_EQ(Meaningful(e), Meaningful(AppSettingsExtra()));
  EXPECT_EQ(r.lists[4], std::vector<std::string>{"y"});
}

TEST(SettingsBlobsProfile, MissingOrDamagedValuesKeepDefaultsAndEnumerateFonts) {
  platform::MemoryProfileStore profile;
  AppSettings s;
  AppSettingsExtra e;
  RecentStringLists r;
  int enumerated = 0;
  document::LoadAppSettings(profile, s, e, r, false, [&](AppSettings&) { ++enumerated; });
  EXPECT_EQ(enumerated, 1);
  EXPECT_EQ(r.lists[0], std::vector<std::string>{"EFAD2000.PRO"});

  // A value of another kind under the name, and a short blob.
  profile.WriteString("SysInfo", "SysInfoSave", "text");
  profile.WriteBinary("SysInfo", "OtherRqSaveInfo", std::vector<std::uint8_t>(40, 0));
  profile.WriteInt("SysInfo", "StrInfoSave", 3);
  // The wrong kinds and the 40-byte blob must be passed over like missing values. An empty
  // function stands for no enumerator, and the load has to test for that before calling it.
  document::LoadAppSettings(profile, s, e, r, false, {});  // no enumerator installed: no call
  EXPECT_EQ(Meaningful(s), Meaningful(AppSettings()));
  EXPECT_EQ(Meaningful(e), Meaningful(AppSettingsExtra()));
}

TEST(SettingsBlobsProfile, ProgramWideInstancesUseTheCurrentProfileAndShiftKey) {
  platform::MemoryProfileStore profile;
  // Puts the local store in place of the current profile for this test. The store is declared
  // first so that it outlives this guard, which is destroyed before it.
  platform::ScopedProfile scoped(profile);
  // The program-wide objects are shared with other tests, so they are copied here and put back at
  // the end. The checks are EXPECT and not ASSERT, because a failed ASSERT would return before the
  // restore.
  const AppSettings savedSettings = document::theAppSettings;
  const RecentStringLists savedRecent = document::theRecentStrings;

  document::theAppSettings.autoSaveIntervalMs = 1234;
  document::theRecentStrings.lists[1] = {"r"};
  {
    // The simulated key is held just for this block, so the next save runs without it and writes
    // the blobs as well.
    platform::ScopedShiftKey shift(true);
    document::SaveAppSettings();
  }
  EXPECT_FALSE(profile.GetBinary("SysInfo", "SysInfoSave"));
  EXPECT_TRUE(profile.GetBinary("SysInfo", "StrInfoSave"));
  document::SaveAppSettings();
  EXPECT_TRUE(profile.GetBinary("SysInfo", "SysInfoSave"));

  // Resetting both objects makes sure the values checked next come from the profile and not from
  // memory.
  document::theAppSettings = AppSettings();
  document::theRecentStrings = RecentStringLists();
  document::LoadAppSettings();
  EXPECT_EQ(document::theAppSettings.autoSaveIntervalMs, 1234);
  EXPECT_EQ(document::theRecentStrings.lists[1], std::vector<std::string>{"r"});

  document::theAppSettings = savedSettings;
  document::theRecentStrings = savedRecent;
}

// The faces the program stood in for slots are kept apart from what the
// user chose: the stored settings hold the faces the slots had before, so
// the next start chooses again; a face the user chose is stored as it is.
TEST(SettingsBlobsProfile, FacesTheProgramChoseAreNotStored) {
  AppSettings settings;
  document::ChineseFaceStandIns standIns;
  standIns.StandIn(settings.chineseFonts, 0, "AR PL SungtiL GB");
  standIns.StandIn(settings.chineseFonts, 3, "AR PL SungtiL GB");
  standIns.StandIn(settings.chineseFonts, 3, "Noto Sans CJK SC");  // chosen again: the first face is kept
  settings.chineseFonts[2].SetFace("AR PL KaitiM GB");             // the user's own
  standIns.StandIn(settings.chineseFonts, 5, "AR PL KaitiM GB");
  standIns.UserChose(5);
  EXPECT_EQ(settings.chineseFonts[3].Face(), "Noto Sans CJK SC");
  EXPECT_TRUE(standIns.IsStandIn(3));
  EXPECT_FALSE(standIns.IsStandIn(5));

  platform::MemoryProfileStore profile;
  document::SaveAppSettings(profile, standIns.Stored(settings), AppSettingsExtra(), RecentStringLists(), false, 9);
  AppSettings loaded;
  AppSettingsExtra e;
  RecentStringLists r;
  document::LoadAppSettings(profile, loaded, e, r, false, {});
  EXPECT_EQ(loaded.chineseFonts[0].Face(), G("宋体"));
  EXPECT_EQ(loaded.chineseFonts[3].Face(), G("宋体"));
  EXPECT_EQ(loaded.chineseFonts[2].Face(), "AR PL KaitiM GB");
  EXPECT_EQ(loaded.chineseFonts[5].Face(), "AR PL KaitiM GB");
  standIns.Clear();
  EXPECT_FALSE(standIns.IsStandIn(0));
}

TEST(SettingsBlobsProfile, SettingsSurviveTheProfileFile) {
  efadtest::TempFolder folder("efad_settings");
  const fs::path dir = folder.path();
  const fs::path file = dir / "efad2000" / "profile.ini";
  {
    // The block destroys the first store before the second one opens the same file, so what is
    // loaded has to have gone through the disk.
    platform::IniProfileStore profile(file);
    document::SaveAppSettings(profile, ChangedSettings(), ChangedExtra(), RecentStringLists(), false, 0xFFFFFFFF);
  }
  platform::IniProfileStore profile(file);
  AppSettings s;
  AppSettingsExtra e;
  RecentStringLists r;
  // The default list already holds EFAD2000.PRO; clearing it first proves that the entry was read
  // from the file.
  r.lists[0].clear();
  document::LoadAppSettings(profile, s, e, r, false, {});
  EXPECT_EQ(Meaningful(s), Meaningful(ChangedSettings()));
  EXPECT_EQ(Meaningful(e), Meaningful(AppSettingsExtra(ChangedExtra())));
  EXPECT_EQ(r.lists[0], std::vector<std::string>{"EFAD2000.PRO"});
}
