/*
 * Keeps a whole drive in two maps keyed by full upper-case path, one of directories and one of
 * files, where a file is a shared node of bytes. Names are resolved to such a path before either
 * map is searched, and the calls that open or create files go through openablePath, which raises
 * the set faults and checks the path. Readers and writers hold the node rather than its path, so
 * they go on working when the name is removed or given to another file. They also refer back to
 * the file system for its counters and write budget, so it must outlive them.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "common/failure.h"
#include "platform/dos_names.h"

namespace map2dmf {
namespace {

// The directory must not be empty, as its last character is read. Only a root ends in a backslash
// already: "C:\" gives "C:\A.MAP", and "C:\MAPS" gives "C:\MAPS\A.MAP".
std::string Join(const std::string& directory, const std::string& name) {
  return directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

// The directory part and the last name of a full path ("C:\A\B.MAP" gives
// "C:\A" and "B.MAP"; "C:\B.MAP" gives "C:\" and "B.MAP").
std::pair<std::string, std::string> Split(const std::string& path) {
  const auto slash = path.find_last_of('\\');
  std::string directory = path.substr(0, slash);
  if (directory.size() == 2) directory += '\\';  // the root keeps its backslash
  return {directory, path.substr(slash + 1)};
}

}  // namespace

// An open file's hold on its node: counted open while it lasts, for the
// tests that check every file is closed.
class MemoryFileSystem::Handle {
 public:
  Handle(MemoryFileSystem& fileSystem, std::shared_ptr<Node> node) : fileSystem_(fileSystem), node_(std::move(node)) {
    ++node_->openCount;
    ++fileSystem_.openFiles_;
  }
  ~Handle() { release(); }
  // A default copy would share the node without raising the counts, and both objects would then
  // lower them.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // May be called again: node_ is empty after the first call, so close() followed by the
  // destructor lowers the counts once. An empty node_ is also how the reading and writing methods
  // recognise a closed file.
  void release() {
    if (!node_) return;
    --node_->openCount;
    --fileSystem_.openFiles_;
    node_.reset();
  }

  MemoryFileSystem& fileSystem_;
  std::shared_ptr<Node> node_;
};

class MemoryFileSystem::Reader : public RandomAccessFile, private MemoryFileSystem::Handle {
 public:
  using Handle::Handle;

  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!node_) throw std::logic_error("readAt on a closed file");
    return ReadNode(fileSystem_, *node_, offset, into);
  }
  void close() override { release(); }

  // Static so that Scratch reads by the same rules. The call is counted before the fault is looked
  // at, so failed reads count too.
  static std::size_t ReadNode(MemoryFileSystem& fileSystem, const Node& node, std::uint64_t offset,
                              std::span<std::uint8_t> into) {
    ++fileSystem.readCalls_;
    if (node.readFault) throw Failure(*node.readFault);
    const auto& bytes = node.bytes;
    // Must come before the subtraction below, which is unsigned and would wrap for an offset past
    // the end. With 10 bytes stored, offset 8 and room for 4, min(4, 10 - 8) delivers 2.
    if (offset >= bytes.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(into.size(), bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return count;
  }
};

class MemoryFileSystem::Writer : public OutputFile, private MemoryFileSystem::Handle {
 public:
  using Handle::Handle;

  void write(std::string_view bytes) override {
    if (!node_) throw std::logic_error("write on a closed file");
    // When this throws, the part of bytes that still fitted the budget has already been stored.
    if (!fileSystem_.storeWrite(*node_, bytes)) throw Failure(fileSystem_.writeFaultMessage_);
  }
  void flush() override {
    // Writes reach the node at once, so nothing is ever pending here.
    if (!node_) throw std::logic_error("flush on a closed file");
  }
  void close() override { release(); }
};

class MemoryFileSystem::StagedWriter : public StagedFile {
 public:
  // The node is entered in no map until publish(), so the drive does not show it, and an
  // unpublished file vanishes with its last owner. Writing through a Writer still counts it as
  // open and charges the write budget.
  StagedWriter(MemoryFileSystem& fileSystem, std::string path)
      : fileSystem_(fileSystem), path_(std::move(path)), node_(std::make_shared<Node>()) {
    writer_.emplace(fileSystem, node_);
  }

  void write(std::string_view bytes) override { writer_->write(bytes); }
  void flush() override { writer_->flush(); }
  void close() override { writer_->close(); }
  void publish() override {
    writer_->close();
    // The name was checked when the file was staged, but a directory may have been added under it
    // since. Throwing here leaves the map as it was.
    if (fileSystem_.isDirectory(path_)) throw Failure("Path/File access error");
    fileSystem_.files_[path_] = node_;
  }

 private:
  MemoryFileSystem& fileSystem_;
  std::string path_;
  // A second hold on the node: close() drops the writer's own, and publish() needs the node after
  // that.
  std::shared_ptr<Node> node_;
  std::optional<Writer> writer_;
};

// A scratch file is on the drive under a fresh name of its own from the
// start, as on a disk, and leaves it when destroyed unpublished; a spool
// has no name on the drive at all.
class MemoryFileSystem::Scratch : public ScratchFile, private MemoryFileSystem::Handle {
 public:
  // The base is initialised before the members, so Handle copies node before stored_ takes it over
  // by move.
  Scratch(MemoryFileSystem& fileSystem, std::shared_ptr<Node> node, std::string path)
      : Handle(fileSystem, node), path_(std::move(path)), stored_(std::move(node)) {}
  ~Scratch() override {
    release();
    if (published_ || path_.empty()) return;
    const auto found = fileSystem_.files_.find(path_);
    // Comparing nodes spares a different file that has been stored under the scratch name in the
    // meantime.
    if (found != fileSystem_.files_.end() && found->second == stored_) fileSystem_.files_.erase(found);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  void writeAt(std::uint64_t offset, std::string_view bytes) override {
    if (!node_) throw std::logic_error("writeAt on a closed file");
    if (!fileSystem_.storeWriteAt(*node_, offset, bytes)) throw Failure(fileSystem_.writeFaultMessage_);
  }
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (!node_) throw std::logic_error("readAt on a closed file");
    return Reader::ReadNode(fileSystem_, *node_, offset, into);
  }
  const std::string& path() const override { return path_; }
  void close() override { release(); }
  void publishAs(const std::string& path) override {
    if (path_.empty()) throw std::logic_error("a spool file cannot be published");
    release();
    // Checked before the map is touched, so after a failure the file still stands under its
    // scratch name and the destructor removes it.
    const std::string target = fileSystem_.openablePath(path, fileSystem_.createFaults_);
    // The scratch name is gone if the file was removed from the drive or has been published
    // already.
    if (fileSystem_.files_.count(path_) == 0) throw Failure("File not found");
    fileSystem_.files_.erase(path_);
    fileSystem_.files_[target] = stored_;
    published_ = true;
  }

 private:
  std::string path_;
  // Stays set when release() empties node_, for publishAs() and for the comparison in the
  // destructor.
  std::shared_ptr<Node> stored_;
  bool published_ = false;
};

MemoryFileSystem::MemoryFileSystem() : current_("C:\\") { directories_["C:\\"] = true; }

MemoryFileSystem::~MemoryFileSystem() = default;

// Works on the text alone; whether the directory exists is left to the callers. With "C:\MAPS"
// current, "..\OUT" becomes "C:\MAPS\..\OUT" and then "C:\OUT", and an empty path gives the
// current directory.
std::string MemoryFileSystem::resolveDirectory(const std::string& path) const {
  std::string text = UpperCase(path);
  std::replace(text.begin(), text.end(), '/', '\\');
  std::string absolute;
  if (text.size() >= 2 && text[1] == ':') {
    // "C:\MAPS" gets a doubled backslash here, whose empty part is dropped below. "D:MAPS" is
    // taken from the root, as "D:\MAPS".
    absolute = text.substr(0, 2) + "\\" + text.substr(2);
  } else if (!text.empty() && text[0] == '\\') {
    absolute = current_.substr(0, 2) + text;
  } else {
    absolute = Join(current_, text);
  }
  // Resolve "." and ".." and drop empty parts.
  std::vector<std::string> parts;
  // Skips the drive, the colon and the root backslash, which all three branches above put in
  // front.
  std::size_t start = 3;
  while (start <= absolute.size()) {
    const auto end = std::min(absolute.find('\\', start), absolute.size());
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to remove, so ".." stays there.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result = absolute.substr(0, 3);
  for (std::size_t i = 0; i < parts.size(); ++i) result += (i ? "\\" : "") + parts[i];
  return result;
}

// The last part is kept as it stands: a final ".." is not resolved, and openablePath refuses it
// through CheckName. In "/A.MAP" the slash is at 0, which means the root of the current drive.
std::string MemoryFileSystem::resolveFile(const std::string& name) const {
  const std::string upper = UpperCase(name);
  const auto slash = upper.find_last_of("\\/");
  if (slash == std::string::npos) return Join(current_, upper);
  const std::string directory = slash == 0 ? "\\" : upper.substr(0, slash);
  return Join(resolveDirectory(directory), upper.substr(slash + 1));
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::findFile(const std::string& name) const {
  const auto found = files_.find(resolveFile(name));
  return found == files_.end() ? nullptr : found->second;
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::requireFile(const std::string& name) const {
  auto node = findFile(name);
  if (!node) throw std::logic_error("no file " + name + " in the memory file system");
  return node;
}

void MemoryFileSystem::addFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  const std::string path = resolveFile(name);
  addDirectory(Split(path).first);
  // A new node, not new bytes in the old one: files already open on the name keep the old
  // contents, and a read fault set on it no longer applies. rewriteFile keeps the node and so does
  // the opposite in both respects.
  auto node = std::make_shared<Node>();
  node->bytes.assign(bytes.begin(), bytes.end());
  files_[path] = std::move(node);
}

void MemoryFileSystem::addFile(const std::string& name, std::string_view bytes) {
  addFile(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void MemoryFileSystem::addDirectory(const std::string& path) {
  std::string directory = resolveDirectory(path);
  // Climbs until it meets a known directory. For a new "D:\A\B" it adds that, "D:\A" and the root
  // of D:, then stops, because Split gives a root as its own parent.
  while (directories_.count(directory) == 0) {
    directories_[directory] = true;
    directory = Split(directory).first;
  }
}

void MemoryFileSystem::removeFile(const std::string& name) { files_.erase(resolveFile(name)); }

void MemoryFileSystem::rewriteFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  requireFile(name)->bytes.assign(bytes.begin(), bytes.end());
}

void MemoryFileSystem::failWritesAfter(std::uint64_t bytes, std::string message) {
  writeBudget_ = bytes;
  writeFaultMessage_ = std::move(message);
}

void MemoryFileSystem::failCreate(const std::string& name, std::string message) {
  // Kept by resolved path, so the fault can be set before the file exists and meets every spelling
  // of the name. failReads marks the node instead and needs an existing file.
  createFaults_[resolveFile(name)] = std::move(message);
}

void MemoryFileSystem::failOpen(const std::string& name, std::string message) {
  openFaults_[resolveFile(name)] = std::move(message);
}

void MemoryFileSystem::failReads(const std::string& name, std::string message) {
  requireFile(name)->readFault = std::move(message);
}

void MemoryFileSystem::failChangeDirectory(const std::string& path, std::string message) {
  // Keyed by the text as typed, not resolved: a fault on "MAPS" does not stop a change to
  // "C:\MAPS".
  changeDirectoryFaults_[UpperCase(path)] = std::move(message);
}

void MemoryFileSystem::failListing(std::string message) { listingFault_ = std::move(message); }

void MemoryFileSystem::clearFaults() {
  // writeFaultMessage_ can stay as it is, since it is read only after a budget has cut a write.
  writeBudget_.reset();
  createFaults_.clear();
  openFaults_.clear();
  changeDirectoryFaults_.clear();
  listingFault_.reset();
  for (auto& [path, node] : files_) node->readFault.reset();
}

bool MemoryFileSystem::exists(const std::string& name) const { return findFile(name) != nullptr; }

std::string MemoryFileSystem::contents(const std::string& name) const {
  const auto& bytes = requireFile(name)->bytes;
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> MemoryFileSystem::bytes(const std::string& name) const { return requireFile(name)->bytes; }

// Scratch files not yet published appear here too, under their ".PARTIAL" names; staged files and
// spools do not.
std::vector<std::string> MemoryFileSystem::fileNames() const {
  std::vector<std::string> names;
  for (const auto& [path, node] : files_) {
    auto [directory, name] = Split(path);
    if (directory == current_) names.push_back(name);
  }
  return names;
}

bool MemoryFileSystem::isOpen(const std::string& name) const {
  const auto node = findFile(name);
  return node && node->openCount > 0;
}

// With a budget of 10, a write of 8 succeeds and leaves 2; a following write of 5 stores 2 bytes,
// leaves 0 and returns false. A write that fits exactly still succeeds.
bool MemoryFileSystem::storeWrite(Node& node, std::string_view bytes) {
  std::size_t count = bytes.size();
  if (writeBudget_) count = static_cast<std::size_t>(std::min<std::uint64_t>(count, *writeBudget_));
  node.bytes.insert(node.bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  if (writeBudget_) *writeBudget_ -= count;
  return count == bytes.size();
}

bool MemoryFileSystem::storeWriteAt(Node& node, std::uint64_t offset, std::string_view bytes) {
  std::size_t count = bytes.size();
  if (writeBudget_) count = static_cast<std::size_t>(std::min<std::uint64_t>(count, *writeBudget_));
  // For a node of 4 bytes, 3 bytes written at offset 6 end at 9: the node grows to 9 and bytes 4
  // and 5 are zero. The budget is charged for the 3 bytes only, not for the gap.
  const auto end = static_cast<std::size_t>(offset) + count;
  if (node.bytes.size() < end) node.bytes.resize(end);
  std::copy_n(bytes.begin(), count, node.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  if (writeBudget_) *writeBudget_ -= count;
  return count == bytes.size();
}

void MemoryFileSystem::changeDirectory(const std::string& path) {
  const auto fault = changeDirectoryFaults_.find(UpperCase(path));
  if (fault != changeDirectoryFaults_.end()) throw Failure(fault->second);
  const std::string directory = resolveDirectory(path);
  if (!isDirectory(directory)) throw Failure("Path not found");
  // Reached only after both checks, so a failed change leaves the current directory as it was.
  current_ = directory;
}

std::vector<ListedName> MemoryFileSystem::listedIn(const std::string& directory) const {
  std::vector<ListedName> matches;
  for (const auto& [path, unused] : directories_) {
    if (path.size() <= 3) continue;  // a root has no parent
    auto [parent, name] = Split(path);
    // The entry is left blank here; AssignListingEntries works on the complete list, directories
    // and files together, and listMaps relies on the entries afterwards.
    if (parent == directory && MatchesMapPattern(name)) matches.push_back({name, "", true});
  }
  for (const auto& [path, node] : files_) {
    auto [parent, name] = Split(path);
    if (parent == directory && MatchesMapPattern(name)) matches.push_back({name, "", false});
  }
  AssignListingEntries(matches);
  return matches;
}

// Lists the directory anew at each call, so files added in between are taken into account. A fault
// set by failListing does not affect it.
std::string MemoryFileSystem::listingEntryFor(const std::string& path) {
  const auto [directory, name] = Split(resolveFile(path));
  if (!isDirectory(directory)) throw Failure("Path not found");
  const std::vector<ListedName> listed = listedIn(directory);
  for (const ListedName& match : listed) {
    if (match.realName == name) return match.entry;
  }
  // Reached when the file does not exist or does not match the pattern.
  return EntryForUnlisted(name, listed);
}

std::vector<DirectoryEntry> MemoryFileSystem::listMaps() {
  if (listingFault_) throw Failure(*listingFault_);
  const std::vector<ListedName> matches = listedIn(current_);
  std::vector<DirectoryEntry> entries;
  entries.reserve(matches.size());
  for (const ListedName& match : matches) entries.push_back({match.entry, match.isDirectory});
  return entries;
}

namespace {

// A DOS name needs a name part: ".LOG" or "" cannot be stored.
void CheckName(const std::string& path) {
  const std::string name = Split(path).second;
  if (name.empty() || name[0] == '.') throw Failure("Bad file name");
}

}  // namespace

// The caller chooses the fault table, openFaults_ or createFaults_. The fault is looked up first,
// so it wins over whatever else is wrong with the path.
std::string MemoryFileSystem::openablePath(const std::string& name,
                                           const std::map<std::string, std::string>& faults) const {
  std::string path = resolveFile(name);
  const auto fault = faults.find(path);
  if (fault != faults.end()) throw Failure(fault->second);
  CheckName(path);
  if (isDirectory(path)) throw Failure("Path/File access error");
  if (!isDirectory(Split(path).first)) throw Failure("Path not found");
  return path;
}

std::unique_ptr<RandomAccessFile> MemoryFileSystem::openSource(const std::string& name) {
  const std::string path = openablePath(name, openFaults_);
  // A reference into the map, so the node made below for a missing file is stored on the drive as
  // well.
  auto& node = files_[path];
  if (!node) node = std::make_shared<Node>();  // a missing file is created empty
  return std::make_unique<Reader>(*this, node);
}

std::unique_ptr<OutputFile> MemoryFileSystem::createFile(const std::string& name) {
  const std::string path = openablePath(name, createFaults_);
  // Always a fresh node: a reader still open on the old file goes on seeing the old bytes.
  auto node = std::make_shared<Node>();
  files_[path] = node;
  return std::make_unique<Writer>(*this, std::move(node));
}

std::unique_ptr<StagedFile> MemoryFileSystem::createStagedFile(const std::string& name) {
  const std::string path = openablePath(name, createFaults_);
  return std::make_unique<StagedWriter>(*this, path);
}

std::unique_ptr<RandomAccessFile> MemoryFileSystem::openFile(const std::string& path) {
  const std::string full = openablePath(path, openFaults_);
  const auto found = files_.find(full);
  if (found == files_.end()) throw Failure("File not found");
  return std::make_unique<Reader>(*this, found->second);
}

std::unique_ptr<ScratchFile> MemoryFileSystem::createScratchFile(const std::string& path) {
  // The counter is shared by all names and never goes back, so two scratch files for one name
  // differ: "C:\OUT.DMF.1.PARTIAL", then "C:\OUT.DMF.2.PARTIAL".
  const std::string full = openablePath(path, createFaults_) + "." + std::to_string(++scratchFiles_) + ".PARTIAL";
  auto node = std::make_shared<Node>();
  files_[full] = node;
  return std::make_unique<Scratch>(*this, std::move(node), full);
}

std::unique_ptr<ScratchFile> MemoryFileSystem::createSpoolFile(const std::string& path) {
  (void)openablePath(path + ".SPOOL", createFaults_);
  // The empty path marks a spool: Scratch then refuses to publish it and has no entry to erase.
  // The node is in no map and goes with the object.
  return std::make_unique<Scratch>(*this, std::make_shared<Node>(), "");
}

}  // namespace map2dmf
