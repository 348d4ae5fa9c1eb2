// Flate compression of whole buffers, wrapped as a zlib stream (a two-byte
// header, the compressed blocks, the Adler-32 of the bytes): what a PDF
// file's /FlateDecode filter and zlib's inflate read. The buffer is
// compressed in one call, without zlib's streaming state, which makes it
// several times faster than zlib at the same size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The level the files we write are compressed at (1 fastest .. 12
// smallest). The fastest: on the streams of a long print job it takes a
// third of the time of zlib's default level for some 7 % more bytes, and
// the PDF file stays well below the size other programs write for the same
// text; the middle levels cost twice the time for half of that.
inline constexpr int kFlateLevel = 1;

// `in` as a zlib stream into `out`, replacing what it held. The same bytes
// give the same stream at the same level, on any thread. False only when
// memory runs out.
bool ZlibCompress(std::string_view in, std::string& out, int level = kFlateLevel);

// The most bytes the zlib stream of `size` bytes takes at a level.
std::size_t ZlibBound(std::size_t size, int level = kFlateLevel);
// `in` as a zlib stream into `out`, which has room for ZlibBound bytes of
// it: the bytes written, the same as ZlibCompress gives; 0 only when memory
// runs out. For a caller that keeps its buffer from one stream to the next
// (nothing is cleared or allocated for each).
std::size_t ZlibCompressInto(std::string_view in, char* out, std::size_t room, int level = kFlateLevel);

}  // namespace platform
