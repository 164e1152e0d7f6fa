// files.h: the file system under the engine's path resolver. Paths are UTF-8
// strings; files always open in binary mode, so a file reads the same bytes
// on every system.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

// fopen: the mode as for std::fopen.
FILE* plat_fopen(const std::string& path, const char* mode);
// A descriptor open for reading when path is a regular file (without
// waiting on a FIFO); -1 otherwise, with errno set.
int plat_openRegularFile(const std::string& path);
// A stream over a descriptor from plat_openRegularFile; it owns the
// descriptor once this succeeds. plat_closeFile closes a bare descriptor.
FILE* plat_fdopen(int fd, const char* mode);
void plat_closeFile(int fd);

bool plat_exists(const std::string& path);
bool plat_isRegularFile(const std::string& path);
bool plat_isDirectory(const std::string& path);
// The names in dir (without "." and ".."); false when it does not open.
bool plat_listDirectory(const std::string& dir, std::vector<std::string>& names);
// dir and the folders above it; false (with the reason in why) when dir is
// not a folder afterwards.
bool plat_makeDirectories(const std::string& dir, std::string& why);
// Moves from onto to, replacing a file already there.
bool plat_renameFile(const std::string& from, const std::string& to);
void plat_removeFile(const std::string& path);

bool plat_changeDirectory(const std::string& dir);
std::string plat_currentDirectory();
// True when path does not depend on the current directory ("/x" here,
// "C:\x", "\\server\x" or "\x" on Windows).
bool plat_isAbsolutePath(const std::string& path);
