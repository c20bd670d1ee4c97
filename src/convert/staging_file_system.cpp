#include "convert/staging_file_system.h"

namespace map2dmf {
namespace {

// What the writer of a staged file holds: the file stays with the staging
// file system, to be published or removed there.
class StagedFileHandle final : public OutputFile {
 public:
  explicit StagedFileHandle(StagedFile& file) : file_(file) {}

  void write(std::string_view bytes) override { file_.write(bytes); }
  void flush() override { file_.flush(); }
  void close() override { file_.close(); }

 private:
  StagedFile& file_;
};

}  // namespace

StagingFileSystem::~StagingFileSystem() = default;

std::unique_ptr<OutputFile> StagingFileSystem::createFile(const std::string& name) {
  staged_.push_back(inner().createStagedFile(name));
  return std::make_unique<StagedFileHandle>(*staged_.back());
}

void StagingFileSystem::publish() {
  published_.resize(staged_.size(), false);
  const auto publishOne = [this](std::size_t index) {
    if (published_[index]) return;
    staged_[index]->publish();
    published_[index] = true;
  };
  for (std::size_t index = 1; index < staged_.size(); ++index) publishOne(index);
  if (!staged_.empty()) publishOne(0);
}

// The published files keep what they hold but let go of their names, so
// that converting the map again replaces them as one map after another
// would, and is refused only where such a run would be.
void StagingFileSystem::discard() {
  staged_.clear();
  published_.clear();
}

}  // namespace map2dmf
