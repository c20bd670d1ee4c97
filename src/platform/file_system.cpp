/*
 * Gathers a file into one string, in pieces of up to 64 KiB.
 */
#include "platform/file_system.h"

#include <vector>

namespace map2dmf {

std::string ReadWholeFile(RandomAccessFile& file) {
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  std::string text;
  std::vector<std::uint8_t> piece(kPiece);
  for (;;) {
    // The text's length is the next offset, so a short read leaves no gap.
    const std::size_t got = file.readAt(text.size(), piece);
    text.append(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    if (got == 0) return text;
  }
}

}  // namespace map2dmf
