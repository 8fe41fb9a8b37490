/*
 * Carries out the no-follow file operations on POSIX by looking at each path with lstat, which
 * reports a link itself rather than its target, before acting on it. RenameNoFollow checks both
 * ends and then calls rename, which stays within one file system. CreateNewNoFollow opens with
 * O_EXCL and O_NOFOLLOW, writes in a loop, and removes the file again after a failed write or
 * close. IsLink is the same lstat test on its own.
 */
#include "platform/FileMoves.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

std::string reason(int error)
{
    return std::generic_category().message(error);
}

// "" for a regular file; otherwise what stands there ("" too when nothing
// does and missingIsFine).
std::string checkFile(const std::filesystem::path &path, const char *which, bool missingIsFine, bool &exists)
{
    struct stat status
    {
    };
    exists = false;
    // lstat fails with ENOENT when nothing stands there; only then, and only when asked, is a
    // missing path no problem, with exists left false.
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT && missingIsFine)
            return {};
        return std::string(which) + ": " + reason(errno);
    }
    // exists is true for a link or a folder too, so a caller learns that something stands there
    // even when the answer is a refusal.
    exists = true;
    if (S_ISLNK(status.st_mode))
        return std::string(which) + " is a symbolic link";
    if (!S_ISREG(status.st_mode))
        return std::string(which) + " is no regular file";
    return {};
}

} // namespace

namespace Platform {

std::string RenameNoFollow(const std::filesystem::path &from, const std::filesystem::path &to, bool replace)
{
    bool exists = false;
    if (std::string problem = checkFile(from, "the file", false, exists); !problem.empty())
        return problem;
    // This second call overwrites exists, so from here on it tells only whether something stands
    // at to.
    if (std::string problem = checkFile(to, "the destination", true, exists); !problem.empty())
        return problem;
    if (exists && !replace)
        return "a file of that name is already there";
    // rename() replaces a link standing at to and never writes through it.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // EXDEV is the one error given a wording of its own; any other shows the system's text.
        if (errno == EXDEV)
            return "the destination is on another file system";
        return reason(errno);
    }
    return {};
}

std::string CreateNewNoFollow(const std::filesystem::path &path, const char *data, std::size_t size)
{
    // O_EXCL fails on anything standing there, a dangling link included.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0)
        return errno == EEXIST ? std::string("something of that name is already there") : reason(errno);
    std::size_t written = 0;
    // write may take fewer bytes than asked, so each pass resumes at data + written; a pass
    // interrupted by a signal (EINTR) is tried again.
    while (written < size) {
        const ssize_t n = ::write(file, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes would loop forever, so it fails as EIO; the error is saved before
        // close and unlink can change errno.
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            ::close(file);
            ::unlink(path.c_str());
            return reason(error);
        }
        written += std::size_t(n);
    }
    // close can still report that the data did not reach the file, so the file is removed then as
    // well.
    if (::close(file) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return reason(error);
    }
    return {};
}

bool IsLink(const std::filesystem::path &path)
{
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace Platform
