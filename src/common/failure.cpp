/*
 * Reduces the place a failure was raised to two 16-bit numbers, a hash of the file's base name and
 * the line, and formats them as hex.
 */
#include "common/failure.h"

#include <cstdio>
#include <string_view>

namespace map2dmf {
namespace {

// Directories are dropped first, so a/x.cpp and b/x.cpp share a segment and the build path has no
// influence.
std::uint16_t SegmentForFile(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a, folded to 16 bits
  for (const char c : path) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace

Failure::Failure(const std::string& message, SourcePlace where)
    : std::runtime_error(message),
      message_(message),
      segment_(SegmentForFile(where.file)),
      offset_(static_cast<std::uint16_t>(where.line)) {}

Failure::Failure(const std::string& message, std::uint16_t segment, std::uint16_t offset)
    : std::runtime_error(message), message_(message), segment_(segment), offset_(offset) {}

std::string Failure::placeText() const {
  // Four hex digits, a colon, four more and the closing zero fill exactly 10 bytes.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", segment_, offset_);
  return text;
}

}  // namespace map2dmf
