#pragma once
// The checks mapgen makes before it reads anything: the output may only
// be a map it may replace, and no input may be the output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace map2dmf {

// Why the output may not be written, in plain words; none when it may. It
// may be absent, or a regular file that is a map (LooksLikeMap), an empty
// file, or any regular file with force; never a link, a directory, a
// device or a pipe. No input (each a host path) may be the same file.
std::optional<std::string> RefusalOfOutput(FileSystem& files, const std::string& output, bool force,
                                           const std::vector<std::string>& inputs);

// Why an input will not be read, in plain words; none when it may be: a
// pipe, a device or a socket is never opened, so that nothing waits on it.
std::optional<std::string> RefusalOfInput(FileSystem& files, const std::string& input);

// Whether the regular file at path is a winAPRS map by its size and
// header: at least a header long, and long enough for the point records
// and counted labels the header counts.
bool LooksLikeMap(FileSystem& files, const std::string& path, std::uint64_t size);

// A warning when the map at output, once in a directory that map2dmf
// lists, would make no tile names: map2dmf takes the base name of a map's
// files as its name less its first three characters, and has none to take
// from a name of three characters or fewer.
std::optional<std::string> ShortNameWarning(const std::string& output);

// Outside text (a name, a value) as mapgen shows it in messages.
std::string Shown(std::string_view text);
// A whole message as mapgen prints it: as it is, unless outside text in
// it still holds a control character, when it is shown as Shown shows it.
std::string Safe(std::string_view message);

}  // namespace map2dmf
