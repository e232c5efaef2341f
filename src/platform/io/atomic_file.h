#pragma once
// Replacing a file so that a crash or a kill at any moment leaves the old file or the new one:
// a temporary in the same folder, written, flushed, renamed over the old file, then the folder
// flushed.
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The system calls the file reads and writes go through, so that tests can make any step fail.
// Each follows its POSIX namesake: -1 and errno on failure.
struct FileCalls {
  // For reading.
  std::function<int(const char* path, int flags)> Open;
  std::function<ssize_t(int fd, void* data, std::size_t size)> Read;
  std::function<int(char* pathTemplate)> Mkstemp;
  std::function<ssize_t(int fd, const void* data, std::size_t size)> Write;
  std::function<int(int fd)> FsyncFile;
  std::function<int(int fd)> Close;
  std::function<int(const char* from, const char* to)> Rename;
  std::function<int(int folderFd)> FsyncFolder;
  // Like rename, but fails with EEXIST rather than replace `to`.
  std::function<int(const char* from, const char* to)> RenameNoReplace;

  static FileCalls System();
  // These calls, with the system's in place of the empty ones.
  FileCalls OrSystem() const;
};

// Why the game must not write `file`: empty when, at the end of its links, there is a regular
// file or nothing at all. Anything else is not ours to replace or append to: a device, a FIFO,
// a socket, a folder, a link to one of them, a link that loops, a path that cannot be looked at.
// The links are followed by the kernel, whose rules for them (a stranger's link in a shared
// folder such as /tmp) hold here too. One line, naming the file.
std::string RefusalToWrite(const std::filesystem::path& file);

// Replaces `file` with `bytes` through a temporary named `temporaryPrefix` plus six random
// characters, beside the file it replaces. What RefusalToWrite refuses is refused before a byte
// is written. A link is followed and the regular file at its end replaced, the link kept. A link
// to nothing makes its file where it points, in a folder that must exist already: a first save
// through a link made ahead of its file works, and is no bolder than replacing one that exists.
// On failure the old file stays as it was (unless only the folder's flush failed, with the new
// file in place) and no temporary is left. Returns the problem, in one line that names the file,
// empty on success.
std::string WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                const std::string& temporaryPrefix, const FileCalls& calls);

// Deletes the temporaries that writes killed before their rename left in `folder`. Returns the
// ones that could not be deleted, one line each.
std::vector<std::string> RemoveTemporaries(const std::filesystem::path& folder, const std::string& temporaryPrefix);

}  // namespace engine
