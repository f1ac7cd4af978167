// Windows: a temp file opened without sharing for reading or writing is the
// writer's lock, moved over the target with MoveFileExW, write-through.
#include <windows.h>

#include <algorithm>
#include <array>
#include <utility>


#include "atomic_file_system.h"
#include "tolvex/common/atomic_file.h"
#include "tolvex/common/crypto.h"
#include "tolvex/common/windows_text.h"

namespace tolvex::common {
using namespace atomic_file_system;
namespace {

constexpr std::string_view kTempAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Owns one HANDLE and closes it once.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~UniqueHandle() { reset(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  [[nodiscard]] bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void reset() {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Whether the path names nothing because nothing is there, as POSIX's ENOENT
// says: Windows also answers "path not found" below a plain file, which POSIX
// calls ENOTDIR.
bool isNothingThere(const std::filesystem::path& path, DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND) return true;
  if (error != ERROR_PATH_NOT_FOUND) return false;
  for (auto ancestor = path.parent_path(); !ancestor.empty(); ancestor = ancestor.parent_path()) {
    const DWORD attributes = GetFileAttributesW(ancestor.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (ancestor == ancestor.parent_path()) break;
  }
  return true;
}

bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30U));
    DWORD written = 0;
    if (WriteFile(file, bytes.data(), chunk, &written, nullptr) == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<std::string> randomSuffix() {
  std::array<unsigned char, kRandomPartLength> random{};
  if (!randomBytes(random)) return std::nullopt;
  std::string suffix;
  for (const unsigned char byte : random) suffix.push_back(kTempAlphabet[byte % kTempAlphabet.size()]);
  return suffix;
}

std::filesystem::path withName(const std::filesystem::path& dir, const std::string& utf8Name) {
  return dir / std::filesystem::path(widened(utf8Name));
}

// Makes and deletes a probe file in the folder: what failed, none when it
// could. The probe is deleted as it closes and shared with nobody meanwhile.
std::optional<std::string> failedProbe(const std::filesystem::path& dir) {
  const auto suffix = randomSuffix();
  if (!suffix) return std::string("no random name could be drawn");
  const auto probe = withName(dir, std::string(kWriteCheckStem) + *suffix);
  const UniqueHandle handle(CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!handle.valid()) return systemMessage(GetLastError());
  return std::nullopt;
}

}  // namespace

namespace atomic_file_system {

bool isDirectory(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A new folder takes the access of its parent: in the user's profile, the user's own.
bool makePrivateDirectory(const std::filesystem::path& dir) {
  return CreateDirectoryW(dir.c_str(), nullptr) != 0 || (GetLastError() == ERROR_ALREADY_EXISTS && isDirectory(dir));
}

std::optional<bool> writableFolderIfThere(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    // Access rights on Windows come from the folder's ACL: only making a
    // file there answers whether this user may.
    return !failedProbe(path);
  }
  if (!isMissing(GetLastError())) {
    return false;
  }
  return std::nullopt;
}

std::string nameText(const std::filesystem::path& name) { return narrowed(name.wstring()); }

// Plain files only, each deleted by an exclusive open.
int removeStaleLockedFiles(const std::filesystem::path& dir, std::string_view stem) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  int removed = 0;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const auto& candidate = entries->path();
    if (!hasStemAndRandomPart(nameText(candidate.filename()), stem)) {
      continue;
    }
    // Opened without any sharing, and deleted when closed: this fails while
    // a writer holds the file, and never follows a link elsewhere.
    const UniqueHandle handle(CreateFileW(candidate.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.valid()) {
      continue;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle.get(), &info) != 0 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
      ++removed;
    } else {
      // Not a plain file after all: keep it.
      FILE_DISPOSITION_INFO keep{FALSE};
      SetFileInformationByHandle(handle.get(), FileDispositionInfo, &keep, sizeof keep);
    }
  }
  return removed;
}

// Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced; a
// write-through move is durable when it returns.
AsideMove moveAside(const std::filesystem::path& path, const std::filesystem::path& aside) {
  if (MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
    return AsideMove::moved;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? AsideMove::nameTaken : AsideMove::failed;
}

}  // namespace atomic_file_system

FileContents readWholeFile(const std::filesystem::path& path) {
  FileContents result;
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    result.outcome = isNothingThere(path, error) ? FileContents::Outcome::missing : FileContents::Outcome::failed;
    result.error = systemMessage(error);
    return result;
  }
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) == 0) {
      result.outcome = FileContents::Outcome::failed;
      result.error = systemMessage(GetLastError());
      result.bytes.clear();
      return result;
    }
    if (got == 0) {
      result.outcome = FileContents::Outcome::ok;
      return result;
    }
    result.bytes.append(buffer, got);
  }
}

struct PendingReplacement::Temp {
  std::filesystem::path target;
  std::filesystem::path path;
  UniqueHandle file;
  bool ok = true;
};

std::optional<PendingReplacement> PendingReplacement::begin(const std::filesystem::path& target) {
  const auto dir = directoryOf(target);
  if (!createPrivateDirectories(dir)) {
    return std::nullopt;
  }
  // Names are drawn until one is free; a taken one fails CREATE_NEW.
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto suffix = randomSuffix();
    if (!suffix) return std::nullopt;
    auto path = withName(dir, temporaryStem(target) + *suffix);
    // Others may rename or delete it (the move over the target does), but
    // neither read nor write it: a cleaner's exclusive open fails while this
    // handle lives, and succeeds once the writer's process is gone.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      auto temp = std::make_unique<Temp>();
      temp->target = target;
      temp->path = std::move(path);
      temp->file = UniqueHandle(handle);
      return PendingReplacement(std::move(temp));
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return std::nullopt;
  }
  return std::nullopt;
}

PendingReplacement::PendingReplacement(std::unique_ptr<Temp> temp) : temp_(std::move(temp)) {}

PendingReplacement::PendingReplacement(PendingReplacement&& other) noexcept = default;

PendingReplacement::~PendingReplacement() {
  if (temp_ && temp_->file.valid()) {
    temp_->file.reset();
    DeleteFileW(temp_->path.c_str());
  }
}

bool PendingReplacement::write(std::string_view bytes) {
  temp_->ok = temp_->ok && writeAll(temp_->file.get(), bytes);
  return temp_->ok;
}

FileReplacement PendingReplacement::commit() {
  // A write-through move is durable when it returns: there is no folder to sync.
  if (!temp_->ok || FlushFileBuffers(temp_->file.get()) == 0 ||
      MoveFileExW(temp_->path.c_str(), temp_->target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
          0) {
    return FileReplacement::notReplaced;
  }
  // The handle is the lock: it closes after the move.
  temp_->file.reset();
  return FileReplacement::replaced;
}

std::optional<std::string> probeWritableDirectory(const std::filesystem::path& dir) {
  if (!createPrivateDirectories(dir)) return systemMessage(GetLastError());
  removeStaleLockedFiles(dir, kWriteCheckStem);
  return failedProbe(dir);
}

bool writeNewPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return false;
  }
  const bool written = writeAll(file.get(), bytes) && FlushFileBuffers(file.get()) != 0;
  file.reset();
  return written;
}

bool removeFileDurably(const std::filesystem::path& path) {
  if (DeleteFileW(path.c_str()) == 0) {
    return isMissing(GetLastError());
  }
  return true;
}

}  // namespace tolvex::common
