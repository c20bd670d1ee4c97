#include "output/write_behind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/failure.h"

namespace map2dmf {
namespace {

// A file that keeps what reaches it, and fails its writes from a given one
// on, as a disk that fills does.
class KeptFile final : public OutputFile {
 public:
  explicit KeptFile(std::optional<int> failFrom = std::nullopt) : failFrom_(failFrom) {}

  void write(std::string_view bytes) override {
    const std::lock_guard<std::mutex> guard(mutex_);
    writers_.insert(std::this_thread::get_id());
    if (failFrom_ && writes_++ >= *failFrom_) throw failure_;
    bytes_.append(bytes);
  }
  void flush() override {}
  void close() override {}

  std::string bytes() {
    const std::lock_guard<std::mutex> guard(mutex_);
    return bytes_;
  }
  std::set<std::thread::id> writers() {
    const std::lock_guard<std::mutex> guard(mutex_);
    return writers_;
  }
  const Failure& failure() const { return failure_; }

 private:
  std::optional<int> failFrom_;
  int writes_ = 0;
  const Failure failure_{"Disk full"};
  std::mutex mutex_;
  std::string bytes_;
  std::set<std::thread::id> writers_;
};

constexpr std::size_t kSize = 64;

// Buffer number i for a file: its bytes name both.
std::string Filling(int file, int i) {
  std::string text(kSize, static_cast<char>('a' + file));
  std::memcpy(text.data(), std::to_string(i).c_str(), std::to_string(i).size());
  return text;
}

void HandOn(WriteBehind& behind, KeptFile& file, const std::string& bytes) {
  std::unique_ptr<char[]> buffer = behind.emptyBuffer();
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  behind.handOn(file, std::move(buffer), bytes.size());
}

TEST(WriteBehind, EachFileGetsItsBuffersInOrderOnAThreadOfItsOwnWithBoundedBuffers) {
  // Few buffers, and batches of one to all of them, so that the writers
  // wait for buffers and the thread for writes, both many times.
  const std::vector<std::pair<std::size_t, std::size_t>> shapes{{2, 1}, {3, 2}, {8, 1}, {8, 4}, {8, 8}};
  for (const auto& [buffers, batch] : shapes) {
    WriteBehind behind(kSize, buffers, batch);
    std::vector<KeptFile> files(3);
    std::vector<std::string> expected(files.size());
    std::set<char*> seen;
    for (int i = 0; i < 3000; ++i) {
      const int file = (i * 7) % 3;
      std::unique_ptr<char[]> buffer = behind.emptyBuffer();
      seen.insert(buffer.get());
      const std::string bytes = Filling(file, i).substr(0, 1 + static_cast<std::size_t>(i) % kSize);
      std::memcpy(buffer.get(), bytes.data(), bytes.size());
      behind.handOn(files[static_cast<std::size_t>(file)], std::move(buffer), bytes.size());
      expected[static_cast<std::size_t>(file)] += bytes;
    }
    behind.finish();
    EXPECT_LE(seen.size(), buffers);
    for (std::size_t file = 0; file < files.size(); ++file) {
      EXPECT_EQ(files[file].bytes(), expected[file])
          << "file " << file << " of " << buffers << " buffers in batches of " << batch;
      ASSERT_EQ(files[file].writers().size(), 1u);
      EXPECT_NE(*files[file].writers().begin(), std::this_thread::get_id());
    }
  }
}

TEST(WriteBehind, AFailedWriteIsRaisedAgainAsItWasAtTheNextStepAndAfterwards) {
  // The failure of the thread's write reaches the writer as the same
  // Failure, message and place; the writes before it are whole, and the
  // other file keeps every buffer handed on.
  WriteBehind behind(kSize, 4, 1);
  KeptFile failing(5);
  KeptFile other;
  std::string expectedOther;
  std::optional<Failure> raised;
  int handed = 0;
  try {
    for (; handed < 10000; ++handed) {
      HandOn(behind, other, Filling(1, handed));
      expectedOther += Filling(1, handed);
      HandOn(behind, failing, Filling(0, handed));
    }
    behind.finish();
  } catch (const Failure& failure) {
    raised = failure;
  }
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(raised->message(), "Disk full");
  EXPECT_EQ(raised->placeText(), failing.failure().placeText());
  EXPECT_LT(handed, 10000);
  std::string firstFive;
  for (int i = 0; i < 5; ++i) firstFive += Filling(0, i);
  EXPECT_EQ(failing.bytes(), firstFive);
  // Raised again at every later step: nothing more is handed on.
  for (const auto& step : std::vector<std::function<void()>>{[&] { behind.emptyBuffer(); }, [&] { behind.finish(); }}) {
    EXPECT_THROW(step(), Failure);
  }
  behind.finishQuietly();
  EXPECT_EQ(other.bytes(), expectedOther);
}

}  // namespace
}  // namespace map2dmf
