/*
 * Carries out the no-follow file operations on Windows. standingAt classes what stands at a path
 * from its attributes and, for a reparse point, from the reparse tag that FindFirstFileW reports,
 * counting symbolic links and junctions as links; checkFile turns that class into a refusal or "".
 * RenameNoFollow checks both ends and then calls MoveFileExW without allowing a copy.
 * CreateNewNoFollow creates with CREATE_NEW, writes in chunks, and deletes the file again on a
 * failed write or close.
 */
#include "platform/FileMoves.h"

#include <algorithm>
#include <system_error>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::string reason(DWORD error)
{
    return std::system_category().message(int(error));
}

// What stands at path, without following a link: none, a file, or
// something else (a link, a junction, a folder).
enum class Standing { None, File, Link, Other, Unknown };

Standing standingAt(const std::filesystem::path &path, DWORD &error)
{
    error = 0;
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        error = GetLastError();
        // Only a missing file or folder counts as nothing there; any other failure is Unknown, and
        // checkFile then reports the error text instead of a class.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Standing::None : Standing::Unknown;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        WIN32_FIND_DATAW find {};
        const HANDLE handle = FindFirstFileW(path.c_str(), &find);
        // When the tag cannot be read, the reparse point is treated as a link and so refused.
        if (handle == INVALID_HANDLE_VALUE)
            return Standing::Link;
        FindClose(handle);
        // Cloud placeholders are reparse points too; only links and junctions redirect.
        if (find.dwReserved0 == IO_REPARSE_TAG_SYMLINK || find.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)
            return Standing::Link;
    }
    // A reparse point with any other tag falls through to here and is judged as the folder or file
    // it is.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Standing::Other;
    return Standing::File;
}

std::string checkFile(const std::filesystem::path &path, const char *which, bool missingIsFine, bool &exists)
{
    DWORD error = 0;
    const Standing standing = standingAt(path, error);
    // exists is set for every class but None, refusals included; in RenameNoFollow the second call
    // overwrites the first, so there it speaks of to.
    exists = standing != Standing::None;
    switch (standing) {
    case Standing::None:
        return missingIsFine ? std::string() : std::string(which) + ": " + reason(error);
    case Standing::File:
        return {};
    case Standing::Link:
        return std::string(which) + " is a symbolic link";
    case Standing::Other:
        return std::string(which) + " is no regular file";
    case Standing::Unknown:
        break;
    }
    return std::string(which) + ": " + reason(error);
}

} // namespace

namespace Platform {

std::string RenameNoFollow(const std::filesystem::path &from, const std::filesystem::path &to, bool replace)
{
    bool exists = false;
    if (std::string problem = checkFile(from, "the file", false, exists); !problem.empty())
        return problem;
    if (std::string problem = checkFile(to, "the destination", true, exists); !problem.empty())
        return problem;
    if (exists && !replace)
        return "a file of that name is already there";
    // Without MOVEFILE_COPY_ALLOWED: a move to another volume fails instead of copying.
    if (!MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SAME_DEVICE)
            return "the destination is on another file system";
        return reason(error);
    }
    return {};
}

std::string CreateNewNoFollow(const std::filesystem::path &path, const char *data, std::size_t size)
{
    // CREATE_NEW fails on anything standing there, a link included.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
            ? std::string("something of that name is already there")
            : reason(error);
    }
    std::size_t written = 0;
    while (written < size) {
        // WriteFile takes a DWORD count, so at most 1 GiB goes per call: 3 GiB of data takes three
        // calls, each resuming at data + written.
        const DWORD chunk = DWORD(std::min<std::size_t>(size - written, 1u << 30));
        DWORD n = 0;
        // A call that succeeds but writes nothing would loop forever, so it fails too;
        // ERROR_WRITE_FAULT is reported when GetLastError gives 0.
        if (!WriteFile(file, data + written, chunk, &n, nullptr) || n == 0) {
            const DWORD error = GetLastError();
            CloseHandle(file);
            DeleteFileW(path.c_str());
            return reason(error ? error : ERROR_WRITE_FAULT);
        }
        written += n;
    }
    // Closing can fail after the bytes were accepted; the file is deleted then as well, so a
    // failed create leaves nothing at path.
    if (!CloseHandle(file)) {
        const DWORD error = GetLastError();
        DeleteFileW(path.c_str());
        return reason(error);
    }
    return {};
}

bool IsLink(const std::filesystem::path &path)
{
    DWORD error = 0;
    return standingAt(path, error) == Standing::Link;
}

} // namespace Platform
