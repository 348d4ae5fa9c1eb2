// How an operation writes and finds the files of a job folder.
//
// OutputFile and OutputSet: every output of one operation is written under a
// temporary name beside its final name; only when all of them are whole are
// they renamed into place, so a failure at any step leaves every earlier file
// as it was. Files the user keeps are flushed to disk before the rename; work
// files that the same run reads back and removes are not.
//
// FolderListing: while a run is under way, names are looked up (without
// regard to case) in one listing of the folder made when the run starts,
// which the run's own creations and removals keep up to date; outside a run
// every lookup reads the folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zentrix {

enum class Durability {
  Kept,  // flushed to disk before it takes its name: a file the user keeps
  Work,  // a work file the run reads back and removes
};

// One file being written under a temporary name. Writes are buffered; a
// failure is kept and reported by Finish().
class OutputFile {
 public:
  // `path` is the final path (already resolved against the folder's names).
  OutputFile(std::filesystem::path path, Durability durability);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Write(std::string_view bytes);
  // Writes what is buffered, flushes a kept file to disk and closes it.
  // False when any write failed.
  bool Finish();
  // Renames the finished file into place.
  bool Rename();
  // Removes the temporary file (a file not renamed).
  void Abandon();
  bool Failed() const { return static_cast<bool>(error_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  bool Drain();

  std::filesystem::path path_;
  std::filesystem::path temp_;
  Durability durability_;
  int fd_ = -1;
  bool finished_ = false;
  bool renamed_ = false;
  std::string buffer_;
  std::error_code error_;
};

// The outputs of one operation: all take their names, or none does.
class OutputSet {
 public:
  OutputSet() = default;
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // A new output `name` (GBK) in `folder`; an existing file of that name in
  // any case is the one replaced.
  OutputFile& Add(const std::filesystem::path& folder, std::string_view name, Durability durability);
  // Finishes every output, then renames them all. When any of them failed,
  // every temporary file is removed, nothing is renamed, and false is
  // returned.
  bool Commit();

 private:
  std::vector<std::unique_ptr<OutputFile>> files_;
  bool committed_ = false;
};

// Writes a whole file under a temporary name and renames it into place.
bool WriteWholeFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes,
                    Durability durability);

// The listing of one job folder for the length of a run (one at a time).
class FolderListing {
 public:
  explicit FolderListing(std::filesystem::path folder);
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The listing in force for `folder`, if a run has one.
  static FolderListing* For(const std::filesystem::path& folder);

  // The name on disk (native, UTF-8) of `utf8Name` without regard to ASCII
  // case; an exact match wins.
  std::optional<std::string> Find(std::string_view utf8Name) const;
  // Every name of the listing.
  std::vector<std::string> Names() const;
  void Added(const std::string& utf8Name);
  void Removed(const std::string& utf8Name);

 private:
  std::filesystem::path folder_;
  std::filesystem::path canonical_;
  // Lower-case name -> names on disk with that spelling.
  std::multimap<std::string, std::string> names_;
  FolderListing* outer_ = nullptr;
};

// Notes a file the run made or removed in `folder` (no effect without a
// listing in force).
void NoteAdded(const std::filesystem::path& path);
void NoteRemoved(const std::filesystem::path& path);

}  // namespace zentrix
