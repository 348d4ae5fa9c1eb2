// Decodes arbitrary bytes as LZHUF and DOS-compatible blocks: no crash, no
// write beyond the output, whatever the block claims. Codes them too: back
// as they were, and the bare bit stream that of the plainly written coder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/files/block_codecs.h"
#include "document/files/lzhuf.h"
#include "tests/support/plain_lzhuf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static document::LzhufDecoder decoder;
  static document::LzhufEncoder encoder;
  std::array<std::uint8_t, 16> key{};
  if (size > 0) key[15] = data[0];

  std::vector<std::uint8_t> out(size % 2 ? 0x3FFF : 4096);
  int n = decoder.DecodeBlock(std::span<const std::uint8_t>(data, size), out, key);
  if (n > static_cast<int>(out.size())) __builtin_trap();

  std::vector<std::uint8_t> buffer(data, data + size);
  buffer.resize(std::max<std::size_t>(size, 64));
  int d = document::DecodeDosSubBlock(buffer, key[15]);
  if (d > static_cast<int>(buffer.size())) __builtin_trap();

  // And the input as plain bytes: coding then decoding gives them back.
  std::size_t plainSize = std::min<std::size_t>(size, 0x3FFF);
  std::vector<std::uint8_t> block(plainSize + 4);
  std::size_t length = encoder.EncodeBlock(std::span<const std::uint8_t>(data, plainSize), block, key);
  std::vector<std::uint8_t> back(plainSize);
  if (decoder.DecodeBlock(std::span<const std::uint8_t>(block.data(), length), back, key) !=
          static_cast<int>(plainSize) ||
      (plainSize && std::memcmp(back.data(), data, plainSize) != 0))
    __builtin_trap();
  {
    static document::LzhufEncoder bareEncoder;
    static testsupport::PlainLzhuf plainCoder;
    bareEncoder.SetCipherForTesting(false);
    const std::vector<std::uint8_t> plain(data, data + plainSize);
    if (!plain.empty() && bareEncoder.EncodeRun(plain, key) != plainCoder.Run(plain)) __builtin_trap();
  }
  std::vector<std::uint8_t> dos;
  document::EncodeDosBlocks(std::span<const std::uint8_t>(data, std::min<std::size_t>(size, 3166)), key[15], dos);
  return 0;
}
