// The host file behind a path GDAL is given: itself, or the archive a
// /vsi path into an archive reads, however the path spells it.
#include "gis/input_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

TEST(HostFileOf, IsThePathItselfOrTheArchiveItReads) {
  const TemporaryDirectory directory("map2dmf-input-files");
  const std::string root = directory.path().string();
  // The space in the folder name checks that paths are taken as they stand. The files hold two
  // bytes and no real archive, so the answer has to come without reading a member.
  std::filesystem::create_directories(directory.path() / "in dir");
  std::ofstream(directory.path() / "in dir" / "z.zip") << "PK";
  std::ofstream(directory.path() / "a.gz") << "gz";
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  const std::string zip = root + "/in dir/z.zip";
  struct Case {
    std::string gdalPath;
    // Empty where no host file lies behind the path: data in memory or from the network.
    std::optional<std::string> host;
  };
  // The archive has to be told from the path inside it: z.zip/folder/x.shp ends at z.zip. Braces
  // mark the archive outright, and with /vsizip over /vsigzip the host file is the innermost a.gz.
  const std::vector<Case> cases{
      {"plain.geojson", "plain.geojson"},
      {root + "/in dir/z.zip", zip},
      {"/vsizip/" + zip + "/x.geojson", zip},
      {"/vsizip/" + zip + "/folder/x.shp", zip},
      {"/vsizip/" + zip, zip},
      {"/vsizip/{" + zip + "}/x.geojson", zip},
      {"/vsitar/{" + zip + "}", zip},
      {"/vsigzip/" + root + "/a.gz", root + "/a.gz"},
      {"/vsizip//vsigzip/" + root + "/a.gz/x.geojson", root + "/a.gz"},
      {"/vsimem/x.geojson", std::nullopt},
      {"/vsicurl/https://example.org/x.geojson", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.gdalPath);
    EXPECT_EQ(HostFileOf(*files, test.gdalPath), test.host);
  }
}

}  // namespace
}  // namespace map2dmf
