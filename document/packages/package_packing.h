// Packing a chosen list into a package: the output, the self-extractor's
// image, the data area written directly or through a temporary file and cut
// into volumes, and the summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/packages/package_list.h"
#include "document/packages/package_progress.h"
#include "document/packages/package_writer.h"

namespace document {

// Packing: settings and list given (the choosing and the settings dialog
// already done). Writes every volume and reports through the prompter and
// the progress. selfExtractorFolder holds ZOZAVAV1.OVI. Returns the
// volumes written (GBK paths); empty when the command ended early.
struct PackResult {
  bool done = false;
  std::vector<std::string> volumes;
  std::int64_t writtenBytes = 0;
};
PackResult PackFiles(PackageFileList& list, const PackSettings& settings, PackageProgress* progress,
                     const SameNameAsker& askSameName, const std::filesystem::path& selfExtractorFolder);

}  // namespace document
