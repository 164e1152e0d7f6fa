// process.h: child programs run with an argument vector (never a shell).
#pragma once
#include <string>
#include <vector>

// The folder the running program's file is in, empty when it cannot be told.
std::string plat_programDir();

// Full path of a program found on PATH, empty when there is none.
std::string plat_findProgram(const char* name);

struct PlatChild {
    int pid = -1;
    int input = -1;   // write end of the child's standard input, -1 when not piped
    int output = -1;  // read end of the child's standard output and error, -1 when not captured
    std::string said; // the last of what the child wrote there (see plat_readChildOutput)
};

// Starts program with args (args[0] is the program's name). With pipeInput
// the child's standard input is a pipe the caller writes; otherwise it reads
// /dev/null. With captureOutput the child's standard output and error go to
// a pipe whose last bytes collect in said (read by plat_readChildOutput and
// plat_waitChild); otherwise they are the caller's. pid is -1 when the
// program could not be started.
PlatChild plat_spawn(const std::string& program, const std::vector<std::string>& args, bool pipeInput,
                     bool captureOutput);

// Writes all bytes to fd; false when the reader has gone.
bool plat_writeAll(int fd, const void* data, std::size_t size);

// Takes what the child has written so far without waiting; said keeps the
// last 4096 bytes, so a child that talks a lot never blocks on a full pipe.
void plat_readChildOutput(PlatChild& child);

// Closes the child's input, reads its output to the end and waits for it;
// returns its exit status, or -1 when it did not exit normally.
int plat_waitChild(PlatChild& child);

// Takes the environment variable name into value and removes it from the
// environment; false when it is not set. (platform/posix.cpp on POSIX
// systems.)
bool plat_takeEnvironment(const char* name, std::string& value);

// Replaces the running program by a new run of itself with args (args[0]
// its name), started in dir with the environment variable name set to
// value. Returns only when that fails, with the reason. In a browser the
// page starts the new run; on Windows the new run is a child process whose
// exit status this one exits with.
std::string plat_restartProgram(const std::string& dir, const std::vector<std::string>& args, const char* name,
                                const std::string& value);
