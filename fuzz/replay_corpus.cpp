// Runs a fuzz target over the files named on the command line (a folder
// stands for every file in it), the way libFuzzer replays a corpus, so that
// every build checks the committed seeds without libFuzzer itself. A broken
// promise aborts, as it does under the fuzzer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/failure.h"
#include "platform/file_system.h"
#include "platform/host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> InputsNamed(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path named(argv[i]);
    if (!std::filesystem::is_directory(named)) {
      inputs.push_back(named);
      continue;
    }
    std::vector<std::filesystem::path> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(named)) {
      if (entry.is_regular_file()) inFolder.push_back(entry.path());
    }
    std::sort(inFolder.begin(), inFolder.end());
    inputs.insert(inputs.end(), inFolder.begin(), inFolder.end());
  }
  return inputs;
}

std::string Contents(map2dmf::FileSystem& files, const std::filesystem::path& path) {
  const std::unique_ptr<map2dmf::RandomAccessFile> file = files.openFile(map2dmf::HostText(path));
  return map2dmf::ReadWholeFile(*file);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::filesystem::path> inputs = InputsNamed(argc, argv);
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  const std::unique_ptr<map2dmf::FileSystem> files = map2dmf::MakeHostFileSystem();
  for (const std::filesystem::path& input : inputs) {
    std::string bytes;
    try {
      bytes = Contents(*files, input);
    } catch (const map2dmf::Failure& failure) {
      std::fprintf(stderr, "cannot read %s: %s\n", map2dmf::HostText(input).c_str(), failure.message().c_str());
      return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
