/* ffmpeg-stand-in.c: a stand-in for ffmpeg.exe in the Wine tests, which
   have no Windows ffmpeg. It writes the arguments it was given, one a line
   in UTF-8, to the file named last with ".args" added; then, as the
   recorder's two calls expect, it either reads the raw frames from standard
   input ("-i -"), adds their byte count to that list and writes it to the
   file named last, or copies its second input (the sound) to the file
   named last. The tests' Linux stand-in (in win/test-wine.sh) does the
   same, so the two lists can be compared. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static FILE* openUtf8(const char* path, const wchar_t* mode)
{
    wchar_t wide[4096];
    if (!MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096))
        return NULL;
    return _wfopen(wide, mode);
}

int wmain(int argc, wchar_t** wargv)
{
    static char args[64][4096];
    int i, fromStdin = 0, inputs = 0;
    const char* second = NULL;
    const char* out;
    char name[4200];
    FILE* f;
    if (argc < 2 || argc > 64)
        return 2;
    for (i = 0; i < argc; ++i)
        if (!WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, args[i], 4096, NULL, NULL))
            return 2;
    out = args[argc - 1];
    snprintf(name, sizeof name, "%s.args", out);
    if (!(f = openUtf8(name, L"ab")))
        return 3;
    for (i = 1; i < argc; ++i)
        fprintf(f, "%s\n", args[i]);
    for (i = 1; i + 1 < argc; ++i) {
        if (strcmp(args[i], "-i") != 0)
            continue;
        if (strcmp(args[i + 1], "-") == 0)
            fromStdin = 1;
        else if (++inputs == 2)
            second = args[i + 1];
    }
    if (fromStdin) {
        char buf[65536];
        unsigned long long total = 0;
        DWORD n;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &n, NULL) && n > 0)
            total += n;
        fprintf(f, "stdin: %llu bytes\n", total);
    }
    fclose(f);
    if (!(f = openUtf8(out, L"wb")))
        return 4;
    if (second) {
        char buf[65536];
        size_t n;
        FILE* in = openUtf8(second, L"rb");
        if (!in)
            return 5;
        while ((n = fread(buf, 1, sizeof buf, in)) > 0)
            fwrite(buf, 1, n, f);
        fclose(in);
    }
    fclose(f);
    return 0;
}
