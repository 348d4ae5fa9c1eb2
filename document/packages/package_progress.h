// What packing and unpacking report to their progress window and ask when
// a file of the same name exists already.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace document {

// The progress dialog as the packer and unpacker drive it. Status lines are
// numbered 1 to 4, bars 1 and 2. The default does nothing.
class PackageProgress {
 public:
  virtual ~PackageProgress() = default;
  virtual void SetStatus(int /*line*/, std::string_view /*text*/) {}
  // Appends a line to the list; returns its index.
  virtual int AddLine(std::string_view /*text*/) { return 0; }
  virtual void SetLine(int /*index*/, std::string_view /*text*/) {}
  virtual void SetBar(int /*bar*/, int /*percent*/) {}
  // Beep, "完成", and wait for the user.
  virtual void Finish() {}
};

// Answers of the same-name dialog.
enum class SameNameAnswer { Rename, OverwriteThis, OverwriteAll, RenameAll, Skip, Stop };
struct SameNameQuestion {
  std::string path;     // GBK
  std::string newName;  // GBK, the name the existing file would get
  std::int64_t existingSize = 0;
  std::uint64_t existingTime = 0;
  std::int64_t entrySize = -1;  // -1 when not an entry (volumes)
  std::uint64_t entryTime = 0;
};
using SameNameAsker = std::function<SameNameAnswer(const SameNameQuestion&)>;

// Same-name policy of a run.
enum class SameNamePolicy { Ask = 0, RenameAll = 1, OverwriteAll = 2, Stopped = 3 };

}  // namespace document
