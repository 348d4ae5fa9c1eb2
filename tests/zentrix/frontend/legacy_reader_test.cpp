// The documents Zentrix writes, read back by the word processor's reader of
// plain GBK text: the old-form two-byte codes come out as current codes
// (parameter byte, then class − 0x60), the text around them unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "document/files/coded_file_stream.h"
#include "document/import/legacy_doc_reader.h"
#include "platform/cfile.h"
#include "platform/launcher.h"
#include "platform/prompter.h"
#include "textcore/line_store.h"
#include "zentrix/frontend/documents.h"
#include "zx_test_support.h"

namespace zentrix {
namespace {

using zxtest::Gbk;

// Feeds a whole document through the reader in memory. The first block of up to 1024 bytes is
// taken from the file and passed to ReadDocument on its own, while the stream and the reader share
// the same file object, so the read comes before both are built. Cutting the vector to the count
// read keeps a short document from dragging zero bytes along.
std::vector<std::string> ReadWithWordProcessor(const std::string& bytes) {
  platform::CMemFile file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  std::vector<std::uint8_t> first(1024);
  first.resize(file.Read(first.data(), first.size()));
  document::CodedFileStream stream(4096, &file);
  textcore::LineStore lines;
  document::LegacyDocReader reader(lines, stream, file, 0, 0);
  int type = 0;
  reader.ReadDocument(first, type, false);
  std::vector<std::string> out;
  for (int i = 0; i < lines.GetSize(); ++i) out.emplace_back(lines.GetAt(i));
  return out;
}

using LegacyReaderFixture = zxtest::JobFixture;

TEST_F(LegacyReaderFixture, DocumentsOpenWithTheirCodesConverted) {
  const std::string title = Gbk("调  配  过  程  表");
  zxtest::WriteFile(job_ / "DPGC.OUT",
                    Gbk("┏━┓\r\n") + "`@D&9`" + std::string(37, ' ') + title + "`@A&17`\r\n" + Gbk("┗━┛\r\n"));
  // The 17 commas after the quoted text make a record of 19 items: 500, the label and 17 empty
  // ones.
  zxtest::WriteFile(job_ / "LJTSFBSJ.DAT", "500,\"K0+500\"" + std::string(17, ',') + "\r\n");
  zxtest::WriteFile(job_ / "DP0.OUT", Gbk("│K0+500│～│\r\n`@A`单位\r\n"));
  zxtest::WriteFile(job_ / "dygltsfb.out", Gbk("       合计\r\n"));
  ASSERT_TRUE(WriteProcessTableDocument(job_.path()));
  ASSERT_TRUE(WriteQuantityTableDocument(job_.path()));
  ASSERT_TRUE(WritePerKmTableDocument(job_.path()));

  // Each pair here is an old pair turned round: 99 BC 88 83 in the document becomes BC 39 83 28,
  // as 0x99 - 0x60 is 0x39 and 0x88 - 0x60 is 0x28.
  const std::string tableStart = "\xBC\x39\x83\x28";  // spacing -3, line spacing -4
  const std::string titleOn = "\x85\x32";             // size entry 5
  const std::string titleOff = "\x8A\x32";            // size entry 10
  const std::string gridSet = "\x8A\x36\xBB\x39\x80\x28";
  const std::string textSet = "\x8A\x32\xC1\x39\x80\x3B";
  const std::string summaryText = "\x8A\x32\xC1\x39";

  auto process = ReadWithWordProcessor(zxtest::ReadFile(job_ / "路基土石方调配过程表.VTD"));
  ASSERT_EQ(process.size(), 3u);
  // Every line taken from the store begins with "\n", the first one too.
  EXPECT_EQ(process[0], "\n" + tableStart + Gbk("┏━┓"));
  // The title has 37 blanks before it in DPGC.OUT and 60 when read back, and the two backquoted
  // marks have turned into the size codes around it.
  EXPECT_EQ(process[1], "\n" + std::string(60, ' ') + titleOn + title + titleOff);
  EXPECT_EQ(process[2], "\n" + Gbk("┗━┛") + "^^");

  auto quantity = ReadWithWordProcessor(zxtest::ReadFile(job_ / "路基土石方数量计算表(含调配示意).VTD"));
  ASSERT_EQ(quantity.size(), 2u);
  EXPECT_EQ(quantity[0], "\n" + gridSet + Gbk("│K0+500│～│") + gridSet);
  EXPECT_EQ(quantity[1], "\n" + textSet + Gbk("单位"));

  auto perKm = ReadWithWordProcessor(zxtest::ReadFile(job_ / "路基公里土石方数量表.vtd"));
  ASSERT_EQ(perKm.size(), 1u);
  // A line without grid characters gets the text set, not the grid one.
  EXPECT_EQ(perKm[0], "\n" + summaryText + Gbk("       合计"));
  EXPECT_TRUE(prompter_.asked().empty());
}

}  // namespace
}  // namespace zentrix
