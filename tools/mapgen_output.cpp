/*
 * Decides whether a file may be written over or read, and prepares text for messages. The refusal
 * functions return a sentence for the user, or nothing when the file passes, and leave printing
 * and the exit status to the caller. An existing output is judged by its kind, then by its
 * identity against the inputs, and last by its content, where the map header's counts are weighed
 * against the file's size. Files are reached through the FileSystem passed in, and no state is
 * kept between calls.
 */
#include "mapgen_output.h"

#include <array>
#include <cstdint>
#include <filesystem>

#include "common/failure.h"
#include "common/shown_name.h"
#include "mapbuild/map_records.h"
#include "platform/dos_names.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

// Each byte is widened to 32 unsigned bits before the shift, so a high first byte cannot overflow
// a signed int. The result is read as signed: 00 00 01 02 gives 258 and FF FF FF FF gives -1. at +
// 3 must lie inside the header.
std::int64_t BigEndian32(const std::array<std::uint8_t, kMapHeaderBytes>& bytes, std::size_t at) {
  const std::uint32_t value = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                              (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
  return static_cast<std::int32_t>(value);
}

// Said of a refusal that no option overrides.
constexpr char kEvenForced[] = ", even with --force";

}  // namespace

std::string Shown(std::string_view text) { return ShownName(text); }

std::string Safe(std::string_view message) { return ShownName(message); }

bool LooksLikeMap(FileSystem& files, const std::string& path, std::uint64_t size) {
  if (size < kMapHeaderBytes) return false;
  std::array<std::uint8_t, kMapHeaderBytes> header{};
  try {
    const auto file = files.openFile(path);
    if (file->readAt(0, header) != header.size()) return false;
  } catch (const Failure&) {
    // A file that cannot be read counts as no map, so RefusalOfOutput leaves it alone unless force
    // is given.
    return false;
  }
  const std::int64_t points = BigEndian32(header, kPointCountOffset);
  // Only the low 16 bits hold the count, read as signed: 40000 becomes -25536 and is turned down
  // by the next test.
  const std::int64_t labels = static_cast<std::int16_t>(BigEndian32(header, kLabelFieldOffset) & 0xFFFF);
  if (points < 0 || labels < 0) return false;
  // Computed in 64 bits, where the largest 31-bit point count cannot overflow. A file longer than
  // this minimum still passes.
  const std::uint64_t least = kMapHeaderBytes + static_cast<std::uint64_t>(points) * kPointRecordBytes +
                              static_cast<std::uint64_t>(labels) * kLabelRecordBytes;
  return least <= size;
}

std::optional<std::string> RefusalOfOutput(FileSystem& files, const std::string& output, bool force,
                                           const std::vector<std::string>& inputs) {
  const std::string name = Shown(output);
  FileFacts facts;
  try {
    // Called without following links, so a link shows up as kLink and is refused, whatever it
    // leads to.
    facts = files.examine(output);
  } catch (const Failure& failure) {
    return name + ": " + failure.message();
  }
  switch (facts.kind) {
    case FileFacts::Kind::kAbsent: return std::nullopt;
    case FileFacts::Kind::kLink:
      return name + " is a symbolic link; mapgen replaces only a regular file" + kEvenForced + ": name another output";
    case FileFacts::Kind::kDirectory:
      return name + " is a directory; mapgen replaces only a regular file" + kEvenForced +
             ": name a map in it or another output";
    case FileFacts::Kind::kOther:
      return name + " is a device, a pipe or a socket; mapgen replaces only a regular file" + kEvenForced +
             ": name another output";
    case FileFacts::Kind::kRegular: break;
  }
  const std::optional<FileIdentity> identity = files.identityOf(output);
  for (const std::string& input : inputs) {
    // Comparing identities finds the same file under a different path. Two empty optionals would
    // compare equal, so an identity has to exist first.
    if (identity && files.identityOf(input) == identity) {
      std::string refusal = name + " is also an input";
      if (input != output) refusal.append(" (").append(Shown(input)).append(")");
      return refusal.append("; mapgen never writes over an input")
          .append(kEvenForced)
          .append(": give the map another name");
    }
  }
  if (!force && facts.size > 0 && !LooksLikeMap(files, output, facts.size)) {
    return name + " exists and is not a winAPRS map, so mapgen leaves it as it is; give --force to replace it";
  }
  return std::nullopt;
}

std::optional<std::string> RefusalOfInput(FileSystem& files, const std::string& input) {
  // Judged by what a link leads to, which is what would be read.
  FileFacts facts;
  try {
    facts = files.examine(input, true);
  } catch (const Failure& failure) {
    return Shown(input) + ": " + failure.message();
  }
  // An absent file or a directory is not refused here and is left to the caller.
  if (facts.kind == FileFacts::Kind::kOther) {
    return Shown(input) + " is a device, a pipe or a socket; mapgen reads only regular files, so that nothing waits " +
           "on one: copy it to a file and name that";
  }
  return std::nullopt;
}

std::optional<std::string> ShortNameWarning(const std::string& output) {
  const std::string name = HostText(HostPath(output).filename());
  const std::string entry = PlainEntry(name).value_or(AliasEntry(name, 1));
  const std::string namePart = TrimmedEntry(entry).substr(0, TrimmedEntry(entry).find('.'));
  // "abc.map" has the three-character part "abc" and gets the warning, while "world.map" with five
  // does not. The suggested name puts "map" in front: "mapabc.map" less three characters gives
  // ABC.
  if (namePart.size() > 3) return std::nullopt;
  const std::string base = UpperCase(namePart);
  return "warning: " + Shown(output) +
         " makes no tile names: map2dmf takes the base name of a map's files as its name less its first three "
         "characters, and " +
         base + (namePart.size() < 3 ? " has fewer than three" : " has only three") + " (map2dmf ends with \"" +
         (namePart.size() < 3 ? "Illegal function call" : "Bad file name") +
         "\", map2dmf-batch refuses it); a name such as " + Shown("map" + name) + " would write " + base + ".LOG and " +
         base + "AA.DMF, ...";
}

}  // namespace map2dmf
