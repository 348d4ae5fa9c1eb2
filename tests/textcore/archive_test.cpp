/*
 * Pins the byte format of the archive and of the string, array and object helpers on top of it,
 * along with how each reacts to damaged input. Many tests store through Stored into a memory file,
 * compare the bytes and load them again with a second archive. Others start from handwritten bytes
 * to reach states that storing would not produce. Sample and IndexFailing supply objects whose
 * loading can be made to fail.
 */
#include "textcore/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

using platform::CMemFile;
using textcore::Archive;
using textcore::CArchiveException;

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

// Runs fn on a storing archive and gives the bytes it wrote. Close must come before Data, since
// small writes stay in the archive's buffer until it is flushed. A small bufferSize forces the
// data through in pieces.
template <typename Fn>
std::vector<std::uint8_t> Stored(Fn fn, std::size_t bufferSize = 4096) {
  CMemFile file;
  Archive ar(file, Archive::store, bufferSize);
  fn(ar);
  ar.Close();
  return file.Data();
}

// A small serialisable object with a string and a number.
class Sample : public textcore::CObject {
 public:
  std::string name;
  std::int32_t value = 0;
  // Belongs to the object being loaded into and is not stored. The throw comes after the name was
  // read, so a failed load leaves the object half changed.
  bool failLoad = false;
  void Serialize(Archive& ar) override {
    // The same call stores or loads by the archive's direction, so the name has to come before the
    // value on both paths.
    textcore::SerializeString(name, ar);
    if (ar.IsStoring()) {
      ar << value;
    } else {
      if (failLoad) throw CArchiveException(CArchiveException::badSchema);
      ar >> value;
    }
  }
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<Sample>(); }
};

// An object whose own loading fails with a standard library error (a bad
// index into one of its tables), not an archive error.
class IndexFailing : public textcore::CObject {
 public:
  std::vector<int> table{1, 2, 3};
  void Serialize(Archive& ar) override {
    // Seven lies outside the table of three, so storing works and loading throws std::out_of_range
    // from at().
    std::uint32_t index = 7;
    if (ar.IsStoring()) {
      ar << index;
    } else {
      ar >> index;
      (void)table.at(index);
    }
  }
  std::unique_ptr<textcore::CObject> CreateObject() const override { return std::make_unique<IndexFailing>(); }
};

}  // namespace

TEST(Archive, NumbersAreLittleEndianInTheirWidth) {
  auto bytes =
      Stored([](Archive& ar) { ar << std::uint8_t{0x12} << std::int16_t{-2} << std::uint32_t{0xEFADD0C4} << 1.5; });
  // One byte, then -2 as FE FF, then the four bytes of 0xEFADD0C4 from the lowest up, then 1.5,
  // whose bits 0x3FF8000000000000 end in F8 3F: 15 bytes with no padding between them.
  std::vector<std::uint8_t> expect = Bytes({0x12, 0xFE, 0xFF, 0xC4, 0xD0, 0xAD, 0xEF, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  EXPECT_EQ(bytes, expect);

  CMemFile file(bytes);
  Archive ar(file, Archive::load);
  std::uint8_t a;
  std::int16_t b;
  std::uint32_t c;
  double d;
  ar >> a >> b >> c >> d;
  EXPECT_EQ(a, 0x12);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 0xEFADD0C4u);
  EXPECT_EQ(d, 1.5);
  // All 15 bytes are used up, so even a single byte more must fail, and with the cause endOfFile.
  std::uint8_t extra;
  try {
    ar >> extra;
    FAIL() << "read past the end";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
}

TEST(Archive, CountFormSwitchesAt0xFFFF) {
  struct Case {
    std::uint32_t count;
    std::vector<std::uint8_t> bytes;
  };
  // Counts up to 0xFFFE take two bytes. FF FF is the mark that a four-byte count follows, so
  // 0xFFFF itself needs the long form, and 0x12345 becomes FF FF 45 23 01 00.
  const Case cases[] = {
      {0, Bytes({0, 0})},
      {0xFFFE, Bytes({0xFE, 0xFF})},
      {0xFFFF, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
      {0x12345, Bytes({0xFF, 0xFF, 0x45, 0x23, 0x01, 0})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Stored([&](Archive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
    CMemFile file(c.bytes);
    Archive ar(file, Archive::load);
    EXPECT_EQ(ar.ReadCount(), c.count);
  }
}

// The cause names what the archive allows, not what was tried: reading from a storing archive
// gives writeOnly, writing to a loading one gives readOnly.
TEST(Archive, WrongDirectionIsTyped) {
  CMemFile file;
  Archive store(file, Archive::store);
  std::uint8_t byte;
  try {
    store.Read(&byte, 1);
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
  }
  store.Abort();
  CMemFile file2(Bytes({1}));
  Archive load(file2, Archive::load);
  try {
    load << std::uint8_t{1};
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
}

TEST(Archive, EmptyStringIsFourZeroBytes) {
  std::string empty;
  std::uint32_t size = 0;
  auto bytes = Stored([&](Archive& ar) { size = textcore::SerializeString(empty, ar); });
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(bytes, Bytes({0, 0, 0, 0}));
  CMemFile file(bytes);
  Archive ar(file, Archive::load);
  // Starts out filled, so the check below shows that loading an empty string clears the target
  // rather than leaving it alone.
  std::string loaded = "old";
  EXPECT_EQ(textcore::SerializeString(loaded, ar), 4u);
  EXPECT_TRUE(loaded.empty());
}

// An empty record (an embedded item pasted without a stored form) writes
// nothing, whether it comes with a buffer or without one.
TEST(Archive, EmptyWritesAddNothing) {
  // data() of an empty vector may or may not be null, so the null pointer is passed as a case of
  // its own.
  const std::vector<std::uint8_t> none;
  auto bytes = Stored([&](Archive& ar) {
    ar << std::uint8_t{7};
    ar.Write(none.data(), none.size());
    ar.Write(nullptr, 0);
    ar << std::uint8_t{9};
  });
  EXPECT_EQ(bytes, Bytes({7, 9}));
}

TEST(Archive, StringsAndArraysRoundTripThroughSmallBuffers) {
  // GBK text and a string longer than the archive buffer.
  std::vector<std::string> strings = {"\xD6\xD0\xCE\xC4", "", std::string(300, 'x'), "a"};
  // The string of 300 bytes is longer than the buffers of 16 and 64 and has to cross several
  // refills; with 4096 everything fits at once.
  for (std::size_t bufferSize : {16u, 64u, 4096u}) {
    auto bytes = Stored(
        [&](Archive& ar) {
          textcore::SerializeStringArray(strings, ar);
          ar << std::uint32_t{0xCAFEF00D};
        },
        bufferSize);
    CMemFile file(bytes);
    Archive ar(file, Archive::load, bufferSize);
    std::vector<std::string> loaded;
    textcore::SerializeStringArray(loaded, ar);
    // The number after the array reads back right only if loading took exactly the array's bytes,
    // none more and none fewer.
    std::uint32_t tail = 0;
    ar >> tail;
    EXPECT_EQ(loaded, strings);
    EXPECT_EQ(tail, 0xCAFEF00Du);
    EXPECT_EQ(textcore::SerializedStringSize(strings[2]), 304u);
  }
}

// An over-long stored string is skipped whole, so what follows still reads
// right; one that claims more than the file holds stops at the end.
TEST(Archive, OverLongStringIsSkippedNotMisread) {
  std::string longText(0x7FFF, 'L');
  std::string after = "after";
  auto bytes = Stored([&](Archive& ar) {
    textcore::SerializeString(longText, ar);
    textcore::SerializeString(after, ar);
  });
  CMemFile file(bytes);
  Archive ar(file, Archive::load);
  std::string a, b;
  // The string comes back empty, but the result still counts what was passed over: 32767 bytes and
  // the four of the length, 32771.
  EXPECT_EQ(textcore::SerializeString(a, ar), 0x7FFFu + 4);
  EXPECT_TRUE(a.empty());
  textcore::SerializeString(b, ar);
  EXPECT_EQ(b, "after");

  // The length claims 0x7FFFFFFF bytes and three follow. The skip ends quietly at position 4 + 3 =
  // 7, and only the next read throws.
  CMemFile damaged(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'}));
  Archive ar2(damaged, Archive::load);
  std::string c;
  textcore::SerializeString(c, ar2);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(ar2.GetPosition(), 7u);
  std::uint8_t byte;
  EXPECT_THROW(ar2 >> byte, CArchiveException);
}

TEST(Archive, TruncatedStringAndHugeArrayCountThrow) {
  // A length of 5 is not over-long, so it is not skipped as above: with two bytes there, the load
  // throws.
  CMemFile truncated(Bytes({5, 0, 0, 0, 'a', 'b'}));
  Archive ar(truncated, Archive::load);
  std::string s;
  EXPECT_THROW(textcore::SerializeString(s, ar), CArchiveException);

  // In the count form, FF FF announces the four-byte count 0x7FFFFFFF. The expected cause is
  // badIndex rather than endOfFile, so the count itself is refused instead of strings being read
  // until the data runs out.
  CMemFile huge(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}));
  Archive ar2(huge, Archive::load);
  std::vector<std::string> strings;
  try {
    textcore::SerializeStringArray(strings, ar2);
    FAIL();
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
}

TEST(Archive, LogicalPositionSeekAndSkip) {
  std::vector<std::uint8_t> data(10000);
  // Steps of 7 repeat only after 256 bytes, so a read that lands a few bytes off gives a different
  // value.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  CMemFile file(data);
  Archive ar(file, Archive::load, 64);
  std::uint8_t byte = 0;
  ar >> byte;
  EXPECT_EQ(textcore::GetArchivePosition(ar), 1u);
  EXPECT_GT(file.GetPosition(), 1u);  // the archive reads ahead
  // One byte was read, so skipping ten leads to offset 11, whatever the file's own position is by
  // then. Reading that byte makes the position 12.
  textcore::SkipArchiveBytes(ar, 10);
  ar >> byte;
  EXPECT_EQ(byte, data[11]);
  // A skip of zero or a negative count moves nothing; it does not step back.
  textcore::SkipArchiveBytes(ar, 0);
  textcore::SkipArchiveBytes(ar, -5);
  EXPECT_EQ(ar.GetPosition(), 12u);
  // Far more than the 64-byte buffer holds: 12 + 1000 = 1012.
  textcore::SkipArchiveBytes(ar, 1000);
  ar >> byte;
  EXPECT_EQ(byte, data[1012]);
  // A seek drops what was read ahead, so the file stands exactly at the target until the next read
  // fills the buffer again.
  textcore::SeekArchive(ar, 5000);
  EXPECT_EQ(file.GetPosition(), 5000u);
  ar >> byte;
  EXPECT_EQ(byte, data[5000]);
  // Going back works too. After the byte at 3 the position is 4, which leaves 9996 of the 10000
  // bytes.
  textcore::SeekArchive(ar, 3);
  ar >> byte;
  EXPECT_EQ(byte, data[3]);
  EXPECT_EQ(ar.BytesLeft(), data.size() - 4);
}

TEST(Archive, StoringPositionCountsTheBuffer) {
  CMemFile file;
  Archive ar(file, Archive::store, 64);
  ar << std::uint32_t{1};
  // The position includes the four bytes still in the buffer, while the file stays empty until
  // Flush.
  EXPECT_EQ(ar.GetPosition(), 4u);
  EXPECT_EQ(file.GetLength(), 0u);
  ar.Flush();
  EXPECT_EQ(file.GetLength(), 4u);
  // Storing after a seek overwrites in place and does not cut the file: 01 00 00 00 becomes 09 00
  // 00 00.
  textcore::SeekArchive(ar, 0);
  ar << std::uint8_t{9};
  ar.Close();
  EXPECT_EQ(file.Data(), Bytes({9, 0, 0, 0}));
  EXPECT_THROW(ar << std::uint8_t{1}, CArchiveException);
}

TEST(Archive, FileErrorsSurfaceAtClose) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  platform::CFile file;
  // The device opens normally and refuses each write for lack of space, so the error can appear
  // only once the buffer is written out. It arrives as the file's exception, not the archive's.
  ASSERT_TRUE(file.Open("/dev/full", platform::CFile::modeWrite));
  Archive ar(file, Archive::store);
  std::string text(100, 'x');
  textcore::SerializeString(text, ar);  // still in the buffer
  EXPECT_THROW(ar.Close(), platform::CFileException);
}

TEST(Archive, LengthPrefixedStringsOnAFile) {
  CMemFile file;
  // The result counts the four length bytes as well: 4 + 3 = 7 here, and 4 for the empty string.
  EXPECT_EQ(textcore::WriteLengthPrefixedString(file, "abc"), 7u);
  EXPECT_EQ(textcore::WriteLengthPrefixedString(file, ""), 4u);
  std::string big(0x8000, 'B');
  textcore::WriteLengthPrefixedString(file, big);
  textcore::WriteLengthPrefixedString(file, "z");
  file.Write("\x01\x00", 2);
  file.SeekToBegin();
  std::string s = "junk";
  EXPECT_EQ(textcore::ReadLengthPrefixedString(file, s), 1);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(textcore::ReadLengthPrefixedString(file, s), 1);
  EXPECT_EQ(s, "");
  // Passing over the string of 0x8000 bytes still returns 1, so a caller can't tell it from an
  // empty one by the result, and reading goes on at "z".
  EXPECT_EQ(textcore::ReadLengthPrefixedString(file, s), 1);
  EXPECT_EQ(s, "");  // too long: skipped
  EXPECT_EQ(textcore::ReadLengthPrefixedString(file, s), 1);
  EXPECT_EQ(s, "z");
  // A length needs four bytes, so two are no string: the result is 0 and the "z" from before is
  // cleared.
  EXPECT_EQ(textcore::ReadLengthPrefixedString(file, s), 0);  // two bytes left
  EXPECT_EQ(s, "");
}

TEST(Archive, BlobStringsAndArrays) {
  // Count 2, then strings of 1 and 0 bytes.
  auto blob = Bytes({2, 0, 0, 0, 1, 0, 0, 0, 'q', 0, 0, 0, 0});
  std::vector<std::string> strings;
  // The result is the position after the last string, where a caller would read on: 4 for the
  // count, 5 for "q" and 4 for the empty string make 13.
  auto end = textcore::ReadStringArrayFromBlob(strings, blob, 0);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, blob.size());
  EXPECT_EQ(strings, (std::vector<std::string>{"q", ""}));

  // A count of 0x8000 with nothing behind it.
  auto tooMany = Bytes({0, 0x80, 0, 0});
  EXPECT_FALSE(textcore::ReadStringArrayFromBlob(strings, tooMany, 0).has_value());

  // A count of 0x7FFF in a blob with room for two strings: refused before
  // 0x7FFF strings are made, the array left as it was.
  auto moreThanItHolds = Bytes({0xFF, 0x7F, 0, 0, 1, 0, 0, 0, 'q', 0, 0, 0, 0});
  strings = {"kept"};
  EXPECT_FALSE(textcore::ReadStringArrayFromBlob(strings, moreThanItHolds, 0).has_value());
  EXPECT_EQ(strings, std::vector<std::string>{"kept"});

  // A string running past the end of the blob, and a position past it.
  auto cut = Bytes({1, 0, 0, 0, 9, 0, 0, 0, 'a'});
  EXPECT_FALSE(textcore::ReadStringArrayFromBlob(strings, cut, 0).has_value());
  std::string s;
  // Position 100 in a blob of nine bytes must give no value rather than read outside it.
  EXPECT_FALSE(textcore::ReadStringFromBlob(s, cut, 100).has_value());

  std::vector<std::uint8_t> written;
  std::vector<std::string> source = {"\xB1\xED\xB8\xF1", "", "x"};
  textcore::AppendStringArrayToBlob(written, source);
  std::vector<std::string> back;
  EXPECT_EQ(textcore::ReadStringArrayFromBlob(back, written, 0), written.size());
  EXPECT_EQ(back, source);
}

TEST(Archive, CloneAndCopyBySerialize) {
  Sample source;
  source.name = "\xCD\xBC\xC6\xAC";
  source.value = -77;
  auto copy = textcore::CloneObject(source);
  ASSERT_NE(copy, nullptr);
  // The clone comes back as a CObject pointer, so the cast shows that it has the source's own
  // type.
  auto* sample = dynamic_cast<Sample*>(copy.get());
  ASSERT_NE(sample, nullptr);
  EXPECT_EQ(sample->name, source.name);
  EXPECT_EQ(sample->value, -77);

  // The source stores without trouble; it is the target that throws while loading.
  Sample failing;
  failing.failLoad = true;
  EXPECT_FALSE(textcore::CopyObjectBySerialize(failing, source));

  // Any failure of the copy is a false result, never an escaping exception.
  IndexFailing indexFailing;
  // The object is source and target at once: it stores its index 7 and then fails to load it. The
  // clone of such an object is null.
  EXPECT_FALSE(textcore::CopyObjectBySerialize(indexFailing, indexFailing));
  EXPECT_EQ(textcore::CloneObject(indexFailing), nullptr);
}

TEST(Archive, CountedIntLists) {
  // The second number counts the items after it. The 99 in b lies past its two items and is
  // ignored, while shortRecord claims three items and holds one, so it does not equal even itself.
  const std::int32_t a[] = {5, 2, 10, 20};
  const std::int32_t b[] = {5, 2, 10, 20, 99};
  const std::int32_t c[] = {5, 2, 10, 21};
  const std::int32_t shortRecord[] = {5, 3, 10};
  EXPECT_TRUE(textcore::CountedIntListEquals(a, b));
  EXPECT_FALSE(textcore::CountedIntListEquals(a, c));
  EXPECT_FALSE(textcore::CountedIntListEquals(shortRecord, shortRecord));
}
