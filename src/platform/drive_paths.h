#pragma once
// Paths of a Windows host, as its users type them and as the system gives
// them back: drive letters ("D:\maps", "d:/maps", "D:" alone for that
// drive's current folder, "D:maps" below it), UNC names
// ("\\server\share\maps") and the "\\?\" form of long paths. Windows
// itself makes a typed path full (GetFullPathNameW); these rules say how
// such a path is shown and which full paths are no folder or file at all.
// Pure text rules, so that they are tested on every host.

#include <string>
#include <string_view>

namespace map2dmf {

// A full path as the picker's first row shows the current folder:
// backslashes only, without the "\\?\" of a long path (the UNC form
// "\\?\UNC\server\share" as "\\server\share"), doubled separators as
// one, and no separator at the end but at the root of a drive ("C:\").
// The drive letter keeps the case the system gave it.
std::string ShownDrivePath(std::string_view fullPath);

// Whether a full path is a device of the "\\.\" namespace itself rather
// than a place on a disk: Windows turns "NUL", "con" or "COM1.LOG" into
// "\\.\NUL", "\\.\con", "\\.\COM1" in any folder, and "\\.\C:" is the
// volume, not its root. "\\.\C:\maps" is a folder reached through the
// namespace, and no device.
bool IsDevicePath(std::string_view fullPath);

}  // namespace map2dmf
