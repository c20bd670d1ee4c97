// map2dmf_listing_bench: times the "*.map" listing of a directory of many
// long names that share a prefix, the case where every name needs a short
// alias and the aliases crowd one stem, against plain reading of the same
// directory.
//
// The directory holds N empty files (50,000 by default) named
// "Washington County Road Map 00001.map" and so on. Measured, each the
// best of --repeat runs (3 by default):
//   - the baseline: readdir(3) over the directory and one stat per name,
//     the least any listing that tells files from directories can cost;
//   - the picker's listing (PosixFileSystem::listMaps), aliases included;
//   - the batch front end's questions: the listing entry of every map of
//     the directory, asked one by one as a batch run over all of them
//     asks, from one file system (so one listing);
//   - the naming alone, in memory: AssignListingEntries over the names.
//
// Usage: map2dmf_listing_bench [--names N] [--repeat N] [--keep]
// The directory goes under $TMPDIR (else /tmp) and is removed at the end
// unless --keep is given.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "bench/timing_main.h"
#include "bench/work_directory.h"
#include "common/failure.h"
#include "platform/dos_names.h"
#include "platform/posix_file_system.h"

namespace map2dmf {
namespace {

using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

struct Options {
  int names = 50'000;
  int repeat = 3;
  bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if ((argument == "--names" || argument == "--repeat") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      if (value < 1) return false;
      (argument == "--names" ? options.names : options.repeat) = value;
    } else if (argument == "--keep") {
      options.keep = true;
    } else {
      return false;
    }
  }
  return true;
}

std::string NameOf(int i) {
  char number[16];
  std::snprintf(number, sizeof number, "%05d", i);
  return std::string("Washington County Road Map ") + number + ".map";
}

// Made as any other program makes files, not through the platform, whose
// listing is what is measured on them.
void MakeFiles(const std::filesystem::path& directory, int count) {
  for (int i = 1; i <= count; ++i) {
    const int fd = ::open((directory / NameOf(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "creating the names");
    ::close(fd);
  }
}

// The best of repeat runs of work, which returns how many names it saw.
double BestOf(int repeat, const std::function<std::size_t()>& work, std::size_t expected) {
  double best = 1e30;
  for (int run = 0; run < repeat; ++run) {
    const auto start = SteadyClock::now();
    const std::size_t seen = work();
    best = std::min(best, Seconds(SteadyClock::now() - start).count());
    if (seen != expected) {
      std::fprintf(stderr, "saw %zu names, not %zu\n", seen, expected);
      std::exit(1);
    }
  }
  return best;
}

std::size_t ReaddirAndStat(const std::filesystem::path& directory) {
  DIR* handle = ::opendir(directory.c_str());
  if (handle == nullptr) std::exit(1);
  std::size_t seen = 0;
  while (const dirent* item = ::readdir(handle)) {
    if (item->d_name[0] == '.') continue;
    struct stat status {};
    if (::fstatat(::dirfd(handle), item->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) ++seen;
  }
  ::closedir(handle);
  return seen;
}

int Run(const Options& options) {
  const WorkDirectory work("map2dmf-listing", options.keep);
  const std::filesystem::path& directory = work.path();
  const auto names = static_cast<std::size_t>(options.names);
  std::printf("Directory %s: %d names like \"%s\", best of %d\n\n", directory.c_str(), options.names, NameOf(1).c_str(),
              options.repeat);
  MakeFiles(directory, options.names);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory);

  const double baseline = BestOf(
      options.repeat, [&] { return ReaddirAndStat(directory); }, names);
  const double picker = BestOf(
      options.repeat,
      [] {
        PosixFileSystem files;
        return files.listMaps().size();
      },
      names);
  const double batch = BestOf(
      options.repeat,
      [&] {
        PosixFileSystem files;
        std::size_t asked = 0;
        for (int i = 1; i <= options.names; ++i) {
          if (files.listingEntryFor(NameOf(i)).size() == 12) ++asked;
        }
        return asked;
      },
      names);
  std::vector<std::string> realNames;
  realNames.reserve(names);
  for (int i = 1; i <= options.names; ++i) realNames.push_back(NameOf(i));
  const double naming = BestOf(
      options.repeat,
      [&] {
        std::vector<ListedName> listed;
        listed.reserve(realNames.size());
        for (const std::string& name : realNames) listed.push_back({name, "", false});
        AssignListingEntries(listed);
        return listed.size();
      },
      names);

  std::printf("%-44s %9s %8s\n", "", "seconds", "ratio");
  std::printf("%-44s %9.3f %8s\n", "readdir + stat per name (baseline)", baseline, "1.0");
  std::printf("%-44s %9.3f %8.1f\n", "listMaps (the picker's listing)", picker, picker / baseline);
  std::printf("%-44s %9.3f %8.1f\n", "entry of every map, one by one (batch run)", batch, batch / baseline);
  std::printf("%-44s %9.3f %8.1f\n", "naming alone, in memory", naming, naming / baseline);

  std::filesystem::current_path(previous);
  if (options.keep) std::printf("\nkept %s\n", directory.c_str());
  return 0;
}

}  // namespace
}  // namespace map2dmf

int main(int argc, char** argv) {
  map2dmf::Options options;
  if (!map2dmf::ParseOptions(argc, argv, options)) {
    std::fputs("Usage: map2dmf_listing_bench [--names N] [--repeat N] [--keep]\n", stderr);
    return 2;
  }
  return map2dmf::TimingMain("map2dmf_listing_bench", [&] { return map2dmf::Run(options); });
}
