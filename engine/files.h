// files.h: the one path resolver every file open goes through.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

// Maps a name as the show writes it ("SCENES\OEIL\OEILOPT2.3DS") onto this
// file system: backslashes become slashes, and each component that does not
// exist exactly is matched case-insensitively in its directory. A component
// with no match is kept as written, so a file to be created gets that name.
std::string pyx_resolvePath(const char* name);

// fopen through the resolver. A name opened for reading must be a regular
// file: a folder, a device or a FIFO (which could block the show forever or
// read without end) is taken as missing, nullptr.
FILE* pyx_fopen(const char* name, const char* mode);
// The same for reading as a descriptor (for zlib's gzdopen): -1 when the
// resolved name is not a regular file that opens.
int pyx_openForReading(const char* name);
// gzopen for reading through the same check; nullptr when it does not open.
struct gzFile_s;
gzFile_s* pyx_gzopenForReading(const char* name);

// Closes its file when the reader leaves, by a return or by the fatal path
// where tests have it throw.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

// True when the resolved name is an existing regular file.
bool pyx_fileExists(const char* name);
