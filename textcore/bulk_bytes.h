// An owned buffer of bytes that grows and shrinks, for the large tables of a
// document (its attribute records, its per-line layout arrays, its packed
// text).
//
// A small buffer is a heap block, reallocated by copying as usual. A large
// one (kMappedBytes and more) has pages mapped for it alone:
//
//   - growing it moves its pages instead of copying them, and touches none
//     of the new room until it is written: on some virtual machines a page
//     the process never had costs far more than the work done in it, so a
//     table that grows by copying pays for its whole size again each time;
//   - from kLargePagesFrom on, it takes whole large pages (2 MiB where the
//     processor has them), offered to the system as such: one fault
//     instead of hundreds for the same memory, where a fresh page costs
//     some tens of microseconds. What it holds beyond its size stays
//     untouched room for it to grow into.
//
// Every byte that comes into use is zero: Allocate gives zeros, and
// Reallocate keeps the first min(old, new) bytes and gives zeros after them,
// whichever way the buffer is held.
//
// A buffer may also be made in a file of the program's temporary folder
// (AllocateInTempFile), for bytes written once and then read now and then,
// such as a very long text: its pages are the file's, so that the process
// can let them go (LetGoOfPages) while it works elsewhere, and reading them
// again brings them back from the file. It keeps its place in memory all
// along, so that what points into it stays good.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textcore {

class BulkBytes {
 public:
  // Buffers of this many bytes and more are mapped.
  static constexpr std::size_t kMappedBytes = 256 * 1024;
  // Mapped buffers of this many bytes and more are offered large pages.
  static constexpr std::size_t kLargePageBytes = 2 * 1024 * 1024;
  // Mapped buffers of this many bytes and more take whole large pages.
  static constexpr std::size_t kLargePagesFrom = kLargePageBytes / 2;

  BulkBytes() = default;
  ~BulkBytes() { Free(); }
  BulkBytes(BulkBytes&& other) noexcept;
  BulkBytes& operator=(BulkBytes&& other) noexcept;
  BulkBytes(const BulkBytes&) = delete;
  BulkBytes& operator=(const BulkBytes&) = delete;

  std::uint8_t* get() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  // Whether the buffer has pages of its own (it is kMappedBytes or more, or
  // in a file).
  bool IsMapped() const { return mapped_ != 0; }
  // Whether its pages are a file's.
  bool InFile() const { return inFile_; }

  // Replaces the buffer by n zero bytes (none for 0); false, with the
  // buffer unchanged, when there is no memory.
  bool Allocate(std::size_t n);
  // Allocate, in pages of its own whatever its size (pages given back
  // by buffers freed before, when there are some).
  bool AllocateMapped(std::size_t n);
  // Makes the buffer n bytes long, keeping its first min(old, n) bytes; the
  // bytes after them are zero. False, with the buffer unchanged, when there
  // is no memory.
  bool Reallocate(std::size_t n);
  // Reallocate into pages of its own whatever the size (a heap buffer
  // moves there once): a buffer that keeps growing then moves its pages
  // instead of copying its bytes at every step, small or large, and
  // touches only the pages it writes.
  bool ReallocateMapped(std::size_t n);
  // Replaces the buffer by n zero bytes in pages of an unnamed file of the
  // program's temporary folder (platform::OpenScratchFile), its room on the
  // disk taken first. False, with the buffer unchanged, when there is no
  // such folder or file; the caller then takes memory as usual. Such a
  // buffer never grows in place: Reallocate copies it into memory of its
  // own, and SplitOffTail refuses it.
  bool AllocateInTempFile(std::size_t n);
  // The pages of a buffer in a file among the bytes [from, to) (all of them
  // without arguments) leave the process's memory; the bytes stay what they
  // are and come back from the file when read. Does nothing for any other
  // buffer.
  void LetGoOfPages() const { LetGoOfPages(0, size_); }
  void LetGoOfPages(std::size_t from, std::size_t to) const;
  // Brings the pages of a buffer in a file among the bytes [from, to) into
  // memory ready to be written, in one call instead of a fault a page (a
  // hint: where the system cannot, each page comes at its first write).
  // Does nothing for any other buffer.
  void PrepareForWriting(std::size_t from, std::size_t to) const;
  void Free();
  // Gives the last pages of a mapped buffer, as many as n bytes take, to
  // `tail` as a mapped buffer of n bytes holding what the first n bytes of
  // those pages hold (zeros after them); this buffer keeps the pages before
  // them. Only for a mapped buffer whose size is a whole number of pages
  // and more than those: false (nothing changed) otherwise. Either buffer
  // then grows, shrinks and is freed on its own.
  bool SplitOffTail(std::size_t n, BulkBytes& tail);
  // Gives the system back the whole pages among the bytes [from, to) of a
  // mapped buffer, which read zero again after (touched again, they come
  // back as fresh pages): room reserved that turned out unused takes no
  // memory. Does nothing for a heap buffer. In a buffer in a file the bytes
  // keep what they hold, as with LetGoOfPages (the file's room stays taken,
  // so that writing there later cannot fail).
  void DiscardPages(std::size_t from, std::size_t to);

  // The bytes of the pages a mapped buffer of n bytes holds.
  static std::size_t PageLength(std::size_t n);
  // The system's page size.
  static std::size_t PageBytes();

  // The pages of mapped buffers given back are kept (up to some 32 MiB) for
  // the next ones, which take them cleared instead of fresh ones. This
  // gives them all back to the system.
  static void ReleaseKeptPages();

 private:
  bool Allocate(std::size_t n, bool map);
  bool Reallocate(std::size_t n, bool alwaysMapped);
  // madvise over the whole pages that hold the bytes [from, to) of a buffer
  // in a file; nothing for any other buffer.
  void AdviseFilePages(std::size_t from, std::size_t to, int advice) const;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  // The bytes of the pages mapped for the buffer (0 for a heap block): its
  // size rounded up to whole pages, or whole large pages from
  // kLargePagesFrom on (less for what SplitOffTail leaves).
  std::size_t mapped_ = 0;
  // The pages are a file's (AllocateInTempFile).
  bool inFile_ = false;
};

}  // namespace textcore
