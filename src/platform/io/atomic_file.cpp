#include "platform/io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/io/file_helpers.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

int SystemRenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // These three errors mean the flag is not supported here, so the fallback below runs. Anything
  // else, EEXIST included, is a real answer and reaches the caller with errno intact.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  // The file system cannot refuse to replace; with one game running, looking first is enough.
  struct stat st {};
  // lstat does not follow links, so a dangling link at `to` counts as taken; rename would replace
  // the link itself.
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return ::rename(from, to);
}

}  // namespace

FileCalls FileCalls::System() {
  FileCalls calls;
  calls.Open = [](const char* path, int flags) { return ::open(path, flags); };
  calls.Read = [](int fd, void* data, std::size_t size) { return ::read(fd, data, size); };
  calls.Mkstemp = [](char* pathTemplate) { return ::mkostemp(pathTemplate, O_CLOEXEC); };
  calls.Write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
  calls.FsyncFile = [](int fd) { return ::fsync(fd); };
  calls.Close = [](int fd) { return ::close(fd); };
  calls.Rename = [](const char* from, const char* to) { return ::rename(from, to); };
  calls.FsyncFolder = [](int fd) { return ::fsync(fd); };
  calls.RenameNoReplace = SystemRenameNoReplace;
  return calls;
}

FileCalls FileCalls::OrSystem() const {
  const FileCalls system = System();
  FileCalls calls = *this;
  if (!calls.Open) calls.Open = system.Open;
  if (!calls.Read) calls.Read = system.Read;
  if (!calls.Mkstemp) calls.Mkstemp = system.Mkstemp;
  if (!calls.Write) calls.Write = system.Write;
  if (!calls.FsyncFile) calls.FsyncFile = system.FsyncFile;
  if (!calls.Close) calls.Close = system.Close;
  if (!calls.Rename) calls.Rename = system.Rename;
  if (!calls.FsyncFolder) calls.FsyncFolder = system.FsyncFolder;
  if (!calls.RenameNoReplace) calls.RenameNoReplace = system.RenameNoReplace;
  return calls;
}

std::string RefusalToWrite(const fs::path& file) {
  // stat() follows the links itself, so the kernel's own rules for them (loops, a stranger's
  // link in a shared folder) hold here too.
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) return {};
    const fs::path end = FollowLinks(file);
    return file.string() + (end != file ? " (a link to " + end.string() + ")" : std::string()) + " is " +
           FileKindName(st.st_mode) + ", not a regular file, so it is left as it is";
  }
  const int error = errno;
  // Nothing there, or a link to nothing: a first write.
  if (error == ENOENT) return {};
  return file.string() + " cannot be looked at (" + ErrnoText(error) + "), so it is left as it is";
}

std::string WriteFileAtomically(const fs::path& entry, std::string_view bytes, const std::string& temporaryPrefix,
                                const FileCalls& calls) {
  if (std::string refusal = RefusalToWrite(entry); !refusal.empty()) return refusal;
  // A link to nothing makes its file where it points.
  const fs::path file = FollowLinks(entry);
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::string temporary = (folder / (temporaryPrefix + "XXXXXX")).string();
  const int fd = calls.Mkstemp(temporary.data());
  if (fd < 0) {
    const int error = errno;
    return "cannot create a temporary file beside " + file.string() + ": " + ErrnoText(error);
  }

  // On any failure the old file stays as it was; only our temporary goes.
  auto fail = [&](const std::string& step, int error, bool closeFd) {
    if (closeFd) (void)calls.Close(fd);
    ::unlink(temporary.c_str());
    return step + " " + temporary + ": " + ErrnoText(error);
  };

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = calls.Write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", errno, true);
    }
    if (written == 0) return fail("cannot write", EIO, true);
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // A failed fsync may have dropped the dirty pages: retrying could report success for lost data.
  if (calls.FsyncFile(fd) != 0) return fail("cannot flush to disk", errno, true);
  if (calls.Close(fd) != 0) return fail("cannot close", errno, false);
  if (calls.Rename(temporary.c_str(), file.c_str()) != 0) return fail("cannot rename into place", errno, false);

  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    const int error = errno;
    return "the new " + file.string() + " is in place, but its folder cannot be opened to flush it (" +
           ErrnoText(error) + "), so it may not survive a crash";
  }
  const int result = calls.FsyncFolder(folderFd);
  const int error = errno;
  ::close(folderFd);
  if (result != 0) {
    return "the new " + file.string() + " is in place, but its folder cannot be flushed to disk (" +
           ErrnoText(error) + "), so it may not survive a crash";
  }
  return {};
}

std::vector<std::string> RemoveTemporaries(const fs::path& folder, const std::string& temporaryPrefix) {
  std::vector<std::string> problems;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that is missing or cannot be listed yields no problems.
  if (ec) return problems;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // Matches at position 0 only. An empty prefix would match every name, so it must be one that
    // no real file in the folder starts with.
    if (name.rfind(temporaryPrefix, 0) != 0) continue;
    // Only a write that never reached its rename leaves one, so the real file is never in it.
    if (::unlink(it->path().c_str()) != 0) {
      problems.push_back("cannot remove leftover " + it->path().string() + ": " + ErrnoText(errno));
    }
  }
  return problems;
}

}  // namespace engine
