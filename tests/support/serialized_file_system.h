/*
 * Guards a file system without locks of its own by letting file work through under one mutex. A
 * method hands locked a lambda, which runs while the mutex is held and whose result comes back by
 * value. Files opened here are wrapped in Reader, Writer or Staged, which take the same mutex for
 * reads, writes, closing and destruction, so a file in one thread cannot run into a directory
 * listing in another. The wrappers refer back to this object, and it refers to the inner one, so
 * both must outlive them.
 */
#pragma once
// A file system that lets one thread at a time into another (the memory
// file system, which keeps no locks of its own), handles included: for
// tests that run the batch front end with several maps at once.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace map2dmf {

class SerializedFileSystem final : public FileSystem {
  template <typename Step>
  auto locked(Step step) {
    // The result is built before guard is destroyed, so no other thread changes the inner state in
    // between. The mutex is recursive: a thread already inside a step may enter another without
    // blocking itself.
    const std::lock_guard<std::recursive_mutex> guard(mutex_);
    return step();
  }

 public:
  explicit SerializedFileSystem(FileSystem& inner) : inner_(inner) {}

  void changeDirectory(const std::string& path) override {
    locked([&] { inner_.changeDirectory(path); });
  }
  std::string currentDirectory() override {
    return locked([&] { return inner_.currentDirectory(); });
  }
  std::vector<DirectoryEntry> listMaps() override {
    return locked([&] { return inner_.listMaps(); });
  }
  std::uint64_t freeSpace() override {
    return locked([&] { return inner_.freeSpace(); });
  }
  std::string listingEntryFor(const std::string& path) override {
    return locked([&] { return inner_.listingEntryFor(path); });
  }
  std::unique_ptr<RandomAccessFile> openSource(const std::string& name) override {
    return std::make_unique<Reader>(*this, locked([&] { return inner_.openSource(name); }));
  }
  std::unique_ptr<OutputFile> createFile(const std::string& name) override {
    return std::make_unique<Writer<OutputFile>>(*this, locked([&] { return inner_.createFile(name); }));
  }
  bool canStageFiles() const override { return inner_.canStageFiles(); }
  std::unique_ptr<StagedFile> createStagedFile(const std::string& name) override {
    return std::make_unique<Staged>(*this, locked([&] { return inner_.createStagedFile(name); }));
  }

 private:
  class Reader final : public RandomAccessFile {
   public:
    Reader(SerializedFileSystem& outer, std::unique_ptr<RandomAccessFile> inner)
        : outer_(outer), inner_(std::move(inner)) {}
    ~Reader() override {
      // Destroying the inner file may touch state shared with other files, so it happens here
      // under the lock; left to the member's own destruction, it would run after this body,
      // without the lock.
      outer_.locked([&] { inner_.reset(); });
    }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
      return outer_.locked([&] { return inner_->readAt(offset, into); });
    }
    void close() override {
      outer_.locked([&] { inner_->close(); });
    }

   private:
    SerializedFileSystem& outer_;
    std::unique_ptr<RandomAccessFile> inner_;
  };

  template <typename Base>
  class Writer : public Base {
   public:
    Writer(SerializedFileSystem& outer, std::unique_ptr<Base> inner) : outer_(outer), inner_(std::move(inner)) {}
    ~Writer() override {
      outer_.locked([&] { inner_.reset(); });
    }
    void write(std::string_view bytes) override {
      outer_.locked([&] { inner_->write(bytes); });
    }
    void flush() override {
      outer_.locked([&] { inner_->flush(); });
    }
    void close() override {
      outer_.locked([&] { inner_->close(); });
    }

   protected:
    SerializedFileSystem& outer_;
    std::unique_ptr<Base> inner_;
  };

  class Staged final : public Writer<StagedFile> {
   public:
    using Writer<StagedFile>::Writer;
    void publish() override {
      outer_.locked([&] { inner_->publish(); });
    }
  };

  FileSystem& inner_;
  std::recursive_mutex mutex_;
};

}  // namespace map2dmf
