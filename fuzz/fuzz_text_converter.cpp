// The text converter's output files fed arbitrary bytes: the RTF file of a
// converted document, or the CSV text of a converted worksheet that is
// turned into RTF, handed from the conversion's worker thread to the
// reading side through the transfer buffer and read by the RTF reader as a
// foreign file is opened. The first byte chooses the output's kind, the
// read-ahead and whether the conversion fails. What the reading side takes
// through the worker thread is exactly what the converter gave: checked on
// one input in four, as a worker thread costs more than the reading of most
// inputs; the document is read from a conversion on the calling thread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "document/import/rtf_reader.h"
#include "document/import/text_converter_file.h"
#include "platform/text_converter.h"
#include "scratch_folder.h"
#include "textcore/line_store.h"

namespace {

// A converter whose output is the fuzzer's bytes.
class OutputConverter : public platform::TextConverter {
 public:
  std::vector<platform::ConverterFormat> Formats() override { return {}; }
  std::string Missing() override { return {}; }
  bool IsFormatCorrect(const std::filesystem::path&, std::string_view) override { return true; }
  bool ToRtf(const std::filesystem::path&, std::string& rtf, std::string& message) override {
    if (fail) {
      message = output;
      return false;
    }
    rtf = output;
    return true;
  }
  std::string output;
  bool fail = false;
};

const std::filesystem::path& SourceFile() {
  static const std::filesystem::path file = fuzzing::PutFile("source.doc", "converted");
  return file;
}

constexpr int kReadAheads[] = {4096, 1, 2, 5, 300, 4097, 0, 8192};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  const std::string_view bytes(fuzzing::Bytes(data + 1, size - 1));
  OutputConverter converter;
  converter.output = control & 1 ? platform::TableTextToRtf(bytes) : std::string(bytes);
  converter.fail = (control & 0x80) != 0;

  // The bytes as they arrive.
  if ((control & 0x30) == 0x30) {
    document::TextConverterFile file(converter, 4096);
    fuzzing::Check(file.Open(SourceFile()));
    std::string got;
    char piece[1000];
    try {
      for (;;) {
        const std::size_t n = file.Read(piece, 1 + (control >> 1) % sizeof piece);
        if (n == 0) break;
        got.append(piece, n);
      }
      fuzzing::Check(!converter.fail && got == converter.output);
    } catch (const std::runtime_error&) {
      fuzzing::Check(converter.fail && file.Failed() && file.Message() == converter.output);
    }
  }

  // Read as a document, converted on this thread: the reading is the
  // same, without a worker thread's cost for each input.
  document::TextConverterFile file(converter, kReadAheads[(control >> 1) & 7]);
  file.convertOnCallingThread = true;
  fuzzing::Check(file.Open(SourceFile()));
  textcore::LineStore lines;
  int longest = 0;
  document::RtfReader reader(
      nullptr, &file, lines, &longest,
      control & 0x40 ? document::RtfReader::kKeepHighBytes : document::RtfReader::kFoldHighBytes);
  try {
    (void)reader.Read();
  } catch (const std::exception&) {}
  fuzzing::Check(longest >= 0);
  return 0;
}
