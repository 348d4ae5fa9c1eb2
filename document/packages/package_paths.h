// File times, folder paths and the files found on disk, as packing and
// unpacking see them. Paths are GBK with '/' separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace document {

// A file or folder found on disk.
struct FoundFile {
  std::string name;  // GBK
  bool folder = false;
  std::int64_t size = 0;
  std::uint32_t attributes = 0;
  std::uint64_t time = 0;  // last write time (folders: the nearest this system keeps)
};

// Disk path of a GBK path (the UTF-8 form this system's file names take).
std::filesystem::path DiskPath(std::string_view gbkPath);
// System file time <-> seconds and nanoseconds since 1970.
std::uint64_t FileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds);
std::int64_t UnixSecondsFromFileTime(std::uint64_t fileTime);
// Last write time of a file as a system file time; 0 when it cannot be read.
std::uint64_t GetFileModifiedTime(const std::filesystem::path& path);
bool SetFileModifiedTime(const std::filesystem::path& path, std::uint64_t fileTime);
// Local time as "%4d-%02d-%02d %02d:%02d".
std::string FormatFileTime(std::uint64_t fileTime);

// The files of folder (GBK) matching pattern ('*' and '?', case ignored).
std::vector<FoundFile> FindMatchingFiles(std::string_view folder, std::string_view pattern);

// Folder paths (GBK, '/' separated).
std::size_t NormalizeFolderPath(std::string& path, int mode);
// The position after the root of a full path (one starting with '/'); no
// value for any other path.
std::optional<std::size_t> FindPathRootEnd(std::string_view path);
void CreateFolderPath(std::string_view path);
// For a path on drive A or B: while the disk has less than 1457664 bytes
// free, asks whether the disk was changed (Yes measures again, No goes on).
void CheckFloppySpace(std::string_view path);

}  // namespace document
