// How Windows paths are shown and which of them are devices: text rules,
// checked on every host; the Windows build checks them against the
// system's own calls in windows_file_system_test.cpp.

#include "platform/drive_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace map2dmf {
namespace {

TEST(DrivePathsTest, ShowsAFullPathAsWindowsNamesIt) {
  const struct {
    const char* full;
    const char* shown;
  } cases[] = {
      {"C:\\MAPS", "C:\\MAPS"},
      {"C:\\", "C:\\"},
      {"d:\\maps", "d:\\maps"},  // the drive letter as the system gave it
      {"d:/maps/coast/", "d:\\maps\\coast"},
      {"C:\\maps\\\\west\\\\", "C:\\maps\\west"},
      {"C:\\My Maps", "C:\\My Maps"},
      {"\\\\server\\share\\maps", "\\\\server\\share\\maps"},
      {"\\\\server\\share\\", "\\\\server\\share"},
      {"//server/share/maps", "\\\\server\\share\\maps"},
      {"\\\\?\\C:\\maps", "C:\\maps"},
      {"\\\\?\\C:\\", "C:\\"},
      {"\\\\?\\UNC\\server\\share\\maps", "\\\\server\\share\\maps"},
      {"\\\\?\\unc\\server\\share", "\\\\server\\share"},
      {"C:\\Kart\xc3\xa6r", "C:\\Kart\xc3\xa6r"},  // names in UTF-8 pass as they are
  };
  for (const auto& c : cases) EXPECT_EQ(ShownDrivePath(c.full), c.shown) << c.full;
}

TEST(DrivePathsTest, TellsDevicesFromPlacesOnADisk) {
  for (const char* device : {"\\\\.\\NUL", "\\\\.\\con", "\\\\.\\COM1", "//./LPT9", "\\\\.\\C:"}) {
    EXPECT_TRUE(IsDevicePath(device)) << device;
  }
  for (const char* place :
       {"C:\\maps\\NUL.MAP", "C:\\NULL", "\\\\.\\C:\\maps", "\\\\?\\C:\\maps", "\\\\server\\NUL", "\\\\.\\"}) {
    EXPECT_FALSE(IsDevicePath(place)) << place;
  }
}

}  // namespace
}  // namespace map2dmf
