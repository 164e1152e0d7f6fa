// options.h: command line, the initialisation script and the key-word search
// shared by every script reader.
#pragma once
#include <cstdio>

void pyx_parseCommandLine(int argc, char** argv);
void pyx_readInitScript(const char* name);
// The help text that -h and -help print.
const char* pyx_systemHelpText();

// Reads words from f until one equals key, skipping "/*" ... "*/" comments
// (nested). Leaves f just after the key. A key not found is fatal.
void pyx_searchString(FILE* f, const char* key);
// The search behind it: reads words until key, skipping comments ("/*" to
// "*/", nested ones included). At the end of the file it returns the key it
// was still looking for: "*/" inside a comment, key otherwise; nullptr when
// key was found.
const char* pyx_skipToKey(FILE* f, const char* key);

// Reads the next white-space separated word into buf (n bytes with the
// terminator). A longer word is cut to n - 1 characters and its remaining
// characters are consumed. Returns false at end of file (buf untouched).
bool pyx_readWord(FILE* f, char* buf, int n);
