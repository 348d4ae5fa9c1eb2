// The converter file hands the converter's RTF to the reading side through
// its transfer buffer, byte by byte with one byte of push-back, and reports
// a failed conversion; converted RTF reaches the RTF reader whole.
#include "document/import/text_converter_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/cp936.h"
#include "platform/text_converter.h"
#include "textcore/gbk_text.h"
#include "textcore/line_store.h"

namespace {

namespace fs = std::filesystem;

// A converter that answers with a given RTF, or fails.
class FixedConverter : public platform::TextConverter {
 public:
  std::vector<platform::ConverterFormat> Formats() override { return {{"fixed", "doc"}}; }
  std::string Missing() override { return {}; }
  bool IsFormatCorrect(const fs::path&, std::string_view ext) override { return ext == "doc"; }
  bool ToRtf(const fs::path&, std::string& rtf, std::string& message) override {
    ++runs;
    if (fail) {
      message = "broken";
      return false;
    }
    rtf = output;
    return true;
  }
  std::string output;
  bool fail = false;
  int runs = 0;
};

class TextConverterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    file_ = fs::temp_directory_path() / ("efad_tcf_" + std::to_string(rd()) + ".doc");
    std::ofstream(file_, std::ios::binary) << "foreign bytes";
  }
  void TearDown() override { fs::remove(file_); }
  fs::path file_;
  FixedConverter converter_;
};

TEST_F(TextConverterFileTest, LongOutputArrivesWholeAcrossManyPieces) {
  std::string rtf;
  for (int i = 0; rtf.size() < 3 * document::TextConverterFile::kTransferSize + 100; ++i)
    rtf += std::to_string(i) + ",";
  converter_.output = rtf;
  document::TextConverterFile file(converter_, 4096);
  int waits = 0;
  file.whileWaiting = [&] { ++waits; };
  EXPECT_TRUE(file.IsFormatCorrect(file_, "doc"));
  ASSERT_TRUE(file.Open(file_));
  std::string got;
  for (std::uint8_t b; (b = file.ReadByte()) != 26 || !file.EndReached();) got += static_cast<char>(b);
  EXPECT_EQ(got, rtf);
  EXPECT_FALSE(file.Failed());
  EXPECT_EQ(converter_.runs, 1);
}

// RTF the converter has at once is taken piece after piece as fast as the
// pieces come: the reading side does not stop to keep the windows painted
// (and then sleep past the worker's signal) before every piece, only once
// an interval has passed.
TEST_F(TextConverterFileTest, PiecesReadyAtOnceAreTakenWithoutStopping) {
  converter_.output = std::string(256 * document::TextConverterFile::kTransferSize, 'r');
  document::TextConverterFile file(converter_, 4096);
  int waits = 0;
  file.whileWaiting = [&] { ++waits; };
  ASSERT_TRUE(file.Open(file_));
  std::size_t got = 0;
  while (file.ReadByte() != 26 || !file.EndReached()) ++got;
  EXPECT_EQ(got, converter_.output.size());
  EXPECT_LT(waits, 64) << "stopped for " << waits << " of 256 pieces";
}

TEST_F(TextConverterFileTest, UnreadByteStepsBackOnceAcrossARefill) {
  converter_.output = "abcdefgh";
  document::TextConverterFile file(converter_, 3);
  file.UnreadByte();  // nothing to step back over
  ASSERT_TRUE(file.Open(file_));
  EXPECT_EQ(file.ReadByte(), 'a');
  EXPECT_EQ(file.ReadByte(), 'b');
  EXPECT_EQ(file.ReadByte(), 'c');
  EXPECT_EQ(file.ReadByte(), 'd');  // refilled: c kept in front
  file.UnreadByte();
  EXPECT_EQ(file.ReadByte(), 'd');
  file.UnreadByte();
  file.UnreadByte();
  EXPECT_EQ(file.ReadByte(), 'c');
  std::string rest;
  for (std::uint8_t b; (b = file.ReadByte()) != 26;) rest += static_cast<char>(b);
  EXPECT_EQ(rest, "defgh");
  file.UnreadByte();  // after the end: stays at the end
  EXPECT_EQ(file.ReadByte(), 26);
}

TEST_F(TextConverterFileTest, FailedConversionIsReportedAndEmptyFilesReadAsEmpty) {
  converter_.fail = true;
  {
    document::TextConverterFile file(converter_, 4096);
    ASSERT_TRUE(file.Open(file_));
    char buffer[16];
    EXPECT_THROW(file.Read(buffer, sizeof buffer), std::runtime_error);
    EXPECT_TRUE(file.Failed());
    EXPECT_EQ(file.Message(), "broken");
  }
  {
    document::TextConverterFile file(converter_, 4096);
    ASSERT_TRUE(file.Open(file_));
    EXPECT_EQ(file.ReadByte(), 26);
    EXPECT_TRUE(file.Failed());
  }
  // No read-ahead: the end at once. An empty file: nothing converted.
  document::TextConverterFile none(converter_, 0);
  EXPECT_EQ(none.ReadByte(), 26);
  std::ofstream(file_, std::ios::binary | std::ios::trunc);
  const int runs = converter_.runs;
  document::TextConverterFile empty(converter_, 4096);
  ASSERT_TRUE(empty.Open(file_));
  EXPECT_EQ(empty.ReadByte(), 26);
  EXPECT_EQ(converter_.runs, runs);
  EXPECT_FALSE(empty.Open(file_.string() + ".missing"));
}

TEST_F(TextConverterFileTest, ConvertedRtfReachesTheRtfReader) {
  converter_.output = "{\\rtf1\\ansi\\uc1 \\u22303?\\u26041? line\\par second\\par}";
  document::TextConverterFile file(converter_, 4096);
  ASSERT_TRUE(file.Open(file_));
  textcore::LineStore lines;
  int longest = 0;
  document::RtfReader reader(nullptr, &file, lines, &longest, document::RtfReader::kFoldHighBytes);
  EXPECT_EQ(reader.Read(), 0);
  ASSERT_GE(lines.GetSize(), 2);
  // The text of the lines, without the print codes the reader sets.
  auto text = [&](int i) {
    std::string t(lines.Text(i));
    textcore::StripControlCodes(t, true);
    return platform::GbkToUtf8(t);
  };
  EXPECT_EQ(text(0), "土方 line");
  EXPECT_EQ(text(1), "second");
}

TEST_F(TextConverterFileTest, ReaderThatStopsEarlyLetsTheConversionEnd) {
  converter_.output = std::string(5 * document::TextConverterFile::kTransferSize, 'x');
  document::TextConverterFile file(converter_, 4096);
  ASSERT_TRUE(file.Open(file_));
  EXPECT_EQ(file.ReadByte(), 'x');
  // The destructor ends the worker while pieces are still waiting.
}

// A converter that hands its RTF over in pieces of a few bytes, on the
// thread the conversion runs on, and fails after them when told to.
class PieceConverter : public FixedConverter {
 public:
  bool ConvertToRtfPieces(const fs::path&, const platform::ConversionOptions&,
                          const std::function<bool(std::string_view)>& sink, std::string& message) override {
    thread = std::this_thread::get_id();
    for (std::size_t at = 0; at < output.size(); at += 7)
      if (!sink(std::string_view(output).substr(at, 7))) return false;
    if (fail) message = "broken";
    return !fail;
  }
  std::thread::id thread;
};

TEST_F(TextConverterFileTest, ConversionOnTheCallingThreadReadsAsOnTheWorker) {
  std::string rtf;
  for (int i = 0; rtf.size() < 2 * document::TextConverterFile::kTransferSize + 50; ++i) rtf += std::to_string(i) + ";";
  for (const bool fail : {false, true}) {
    std::string gotOnWorker;
    for (const bool calling : {false, true}) {
      SCOPED_TRACE(std::string(fail ? "failing" : "converting") +
                   (calling ? " on the calling thread" : " on the worker"));
      PieceConverter converter;
      converter.output = rtf;
      converter.fail = fail;
      document::TextConverterFile file(converter, 4096);
      file.convertOnCallingThread = calling;
      ASSERT_TRUE(file.Open(file_));
      EXPECT_FALSE(file.Open(file_));
      std::string got;
      char piece[1000];
      try {
        while (const std::size_t n = file.Read(piece, sizeof piece)) got.append(piece, n);
        EXPECT_FALSE(fail);
      } catch (const std::runtime_error& e) {
        EXPECT_TRUE(fail);
        EXPECT_EQ(std::string(e.what()), "broken");
      }
      // A failed conversion ends the reading where the failure is met.
      EXPECT_TRUE(fail ? rtf.starts_with(got) && got.size() >= rtf.size() - sizeof piece : got == rtf);
      if (calling) {
        EXPECT_TRUE(got == gotOnWorker);
      }
      gotOnWorker = got;
      EXPECT_EQ(file.Failed(), fail);
      EXPECT_EQ(converter.thread == std::this_thread::get_id(), calling);
    }
  }
}

}  // namespace
