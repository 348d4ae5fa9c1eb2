// The page-format and print-option readers of the document file fed
// arbitrary bytes: the stored page format (with its ornamental border), the
// flat page-format block and the stored print options (both forms). The
// first byte picks the reader. Whatever a reader takes must store and read
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "document/print/page_format.h"
#include "document/print/print_info.h"
#include "platform/cfile.h"

namespace {

// The same Serialize stores and loads, the archive's mode deciding which, so the record can't be
// const. The archive is closed by hand because Data() is taken while ar is still in scope, before
// its destructor runs.
template <typename Record>
std::vector<std::uint8_t> StoreRecord(Record& record) {
  platform::CMemFile file;
  textcore::Archive ar(file, textcore::Archive::store);
  record.Serialize(ar);
  ar.Close();
  return file.Data();
}

// False means the bytes ended early or were refused, and the record may then be half filled. Bytes
// left over after the record don't count as failure. An exception of another type is not caught
// and ends the run.
template <typename Record>
bool LoadRecord(Record& record, std::vector<std::uint8_t> bytes) {
  platform::CMemFile file(std::move(bytes));
  try {
    textcore::Archive ar(file, textcore::Archive::load);
    record.Serialize(ar);
    return true;
  } catch (const textcore::CArchiveException&) {
    return false;
  } catch (const platform::CFileException&) {
    return false;
  }
}

// Whatever was read is compared, copied and described without harm.
void Exercise(const document::PageFormat& format) {
  document::PageFormat copy;
  fuzzing::Check(copy.CopyFrom(format));
  (void)copy.IsEqual(format);
  (void)format.SameBorder(copy);
  fuzzing::Check(format.m_borderGradient.Colors().size() <= 8);
  std::string text;
  format.Describe(text);
  fuzzing::Check(!text.empty());
  fuzzing::Check(format.m_headerLine.GetThickness() >= 0 && format.m_footerLine.GetBorderSpace() >= 0);
}

void Exercise(const document::CDocPrintInfo& info) {
  document::CDocPrintInfo copy;
  copy.CopyFrom(info);
  // Unlike the page format above, whose comparison results are dropped, a copy of the print
  // options must compare equal.
  fuzzing::Check(copy.IsEqual(info, 1) == 1);
  std::string text;
  info.Describe(text);
  fuzzing::Check(!text.empty());
}

// The input itself is not the yardstick, since it may hold bytes the reader never takes. The first
// stored form is, and a second load and store must repeat it exactly.
template <typename Record>
void CheckStored(std::span<const std::uint8_t> data) {
  Record record;
  if (!LoadRecord(record, std::vector<std::uint8_t>(data.begin(), data.end()))) return;
  Exercise(record);
  std::vector<std::uint8_t> stored = StoreRecord(record);
  Record again;
  fuzzing::Check(LoadRecord(again, stored));
  fuzzing::Check(StoreRecord(again) == stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> input(data + 1, size - 1);
  // The remainder picks the reader: a first byte of 7 gives 1, the print options.
  switch (data[0] % 3) {
    case 0: CheckStored<document::PageFormat>(input); break;
    case 1: CheckStored<document::CDocPrintInfo>(input); break;
    default: {
      std::vector<std::uint8_t> block(input.begin(), input.end());
      // Short input is filled up with zeros and long input cut, so the fixed span of 512 below has
      // bytes behind it even when the input is empty.
      block.resize(document::FlatPageFormat::kSize);
      auto flat = document::FlatPageFormat::FromBytes(std::span<const std::uint8_t, 512>(block.data(), 512));
      document::PageFormat format;
      // The last argument sets the direction: 1 fills format from the block, 0 writes format out
      // to one.
      format.ConvertFlat(flat, 1);
      document::FlatPageFormat back;
      format.ConvertFlat(back, 0);
      std::string text;
      format.Describe(text);
      fuzzing::Check(!text.empty());
      for (const auto* line : {&format.m_headerLine, &format.m_footerLine}) {
        int defaultWidth = 0;
        std::array<int, 8> values{};
        // The count returned must fit the eight slots of values.
        fuzzing::Check(line->GetWidthChoices(defaultWidth, values) <= 8);
        fuzzing::Check(line->GetThickness() >= 0 && line->GetBorderSpace() >= line->GetThickness());
      }
      break;
    }
  }
  return 0;
}
