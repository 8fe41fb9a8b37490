#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// File operations that never act through a symbolic link (on Windows: a
// symbolic link or a junction) at the paths they are given. Each answers ""
// when done, else why not, and then nothing was changed.
namespace Platform {

// Renames the file from to to, on one file system: never a copy. Refuses a
// link or anything but a regular file at from, and a link or anything but a
// regular file at to; a file at to is replaced when replace is set, else
// refused.
std::string RenameNoFollow(const std::filesystem::path &from, const std::filesystem::path &to, bool replace);

// Creates path, which must not exist (not even as a dangling link), and
// writes size bytes of data into it. A file that cannot be written whole is
// removed again.
std::string CreateNewNoFollow(const std::filesystem::path &path, const char *data, std::size_t size);

// Whether a link stands at path.
bool IsLink(const std::filesystem::path &path);

} // namespace Platform
