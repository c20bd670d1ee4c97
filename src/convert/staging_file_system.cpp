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
  staged_.push_back(host_.createStagedFile(name));
  return std::make_unique<StagedFileHandle>(*staged_.back());
}

void StagingFileSystem::publish() {
  for (; published_ < staged_.size(); ++published_) staged_[published_]->publish();
}

void StagingFileSystem::discard() {
  staged_.erase(staged_.begin() + static_cast<std::ptrdiff_t>(published_), staged_.end());
}

}  // namespace map2dmf
