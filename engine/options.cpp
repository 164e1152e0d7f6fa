// options.cpp: options, PYX.INI and the scene script's SCENE_NAME/SECTOR_TRACK.
#include "engine/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/state.h"

namespace {
const char helpText[] =
    "PYX Engine - Help section\n\n"
    " -matliste : Genere un fichier script textures\n"
    " -soft     : Force le rendu en mode Software\n"
    " -3dfx     : Force le rendu en mode 3DFX\n"
    " -double   : Double le nombre d'etapes entre chaque clefs du keyframer\n"
    " -triple   : Triple le nombre d'etapes entre chaque clefs du keyframer\n"
    " -replayer : Force le moteur a passer en mode replayer\n";

// The C locale's white space, tested without depending on the current locale.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}

const char* pyx_systemHelpText() { return helpText; }

bool pyx_readWord(FILE* f, char* buf, int n)
{
    // Leading white space is skipped first, so false means that only white space was left.
    int c;
    do {
        c = std::fgetc(f);
    } while (c != EOF && isSpace(c));
    if (c == EOF)
        return false;
    int len = 0;
    while (c != EOF && !isSpace(c)) {
        // Example: with n = 4, "ABCDEF" stores "ABC" and still reads on to the white space after
        // F, so the next word starts clean.
        if (len < n - 1)
            buf[len++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    // With n of 0 or less, nothing is stored.
    if (n > 0)
        buf[len < n ? len : n - 1] = '\0';
    return true;
}

const char* pyx_skipToKey(FILE* f, const char* key)
{
    // Comments are counted rather than followed by recursion, so that a file
    // of nothing but "/*" cannot run the search out of stack.
    char word[80];
    long depth = 0;
    for (;;) {
        if (!pyx_readWord(f, word, sizeof word))
            return depth > 0 ? "*/" : key;
        if (std::strcmp(word, "/*") == 0)
            ++depth;
        else if (depth > 0)
            depth -= std::strcmp(word, "*/") == 0 ? 1 : 0;
        else if (std::strcmp(word, key) == 0)
            return nullptr;
    }
}

void pyx_searchString(FILE* f, const char* key)
{
    if (const char* missing = pyx_skipToKey(f, key)) {
        // The message shows the texture script's name and the word still sought, cut to fit 400
        // bytes.
        char msg[400];
        std::snprintf(msg, sizeof msg, "String ERROR !\n%s\nImpossible de trouver la chaine --> %s\n",
                      E.textureScript, missing);
        pyx_fatalError(msg);
    }
}

void pyx_parseCommandLine(int argc, char** argv)
{
    // The defaults are set on every call. A soundMode of -1 means no sound option was given, which
    // lets the initialisation script choose the mode.
    E.forceSoftware = 0;
    E.force3dfx = 0;
    E.frameRate = 1;
    E.replayerMode = 0;
    E.use16bpp = 0;
    E.soundMode = -1;
    pyx_copyField(E.iniName, "PYX.INI");

    // Options are read left to right and unknown ones are ignored, so the last of -double and
    // -triple wins.
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto is = [a](const char* o) { return std::strcmp(a, o) == 0; };
        if (is("-soft"))
            E.forceSoftware = 1;
        else if (is("-3dfx"))
            E.force3dfx = 1;
        else if (is("-double"))
            E.frameRate = 2;
        else if (is("-triple"))
            E.frameRate = 3;
        else if (is("-replayer"))
            E.replayerMode = 1;
        else if (is("-h") || is("-help")) {
            // Help exits at once with status 255, and the options after it are not read.
            std::fputs(helpText, stdout);
            std::fflush(stdout);
            std::exit(255);
        } else if (is("-ns") || is("-nosound"))
            E.soundMode = 0;
        else if (is("-autodetect") || is("-auto"))
            E.soundMode = 1;
        else if (is("-manual"))
            E.soundMode = 2;
        else if (is("-16bpp"))
            E.use16bpp = 1;
        else if (is("-ini")) {
            // The name is copied, and then examined as an option in its turn.
            if (i + 1 < argc)
                pyx_copyField(E.iniName, argv[i + 1]);
        }
    }
}

void pyx_readInitScript(const char* name)
{
    ScopedFile ini(pyx_fopen(name, "rt"));
    FILE* f = ini.get();
    if (!f)
        pyx_fatalError("Unable to open initialisation script !\n");

    char word[80];
    // Each search goes on from where the previous one stopped, so the keys must come in this order
    // in the file, and a missing one is fatal.
    pyx_searchString(f, "RENDER_DEVICE");
    if (pyx_readWord(f, word, sizeof word)) {
        pyx_copyField(E.deviceName, word);
        // Any other word is kept as the device name, and renderDevice is left as it was.
        if (std::strcmp(word, "3DFX") == 0) {
            E.renderDevice = 1;
            pyx_copyField(E.deviceName, "3dfx Voodoo Chipset");
        } else if (std::strcmp(word, "SOFT") == 0) {
            E.renderDevice = 0;
            pyx_copyField(E.deviceName, "PYX Software Render");
        }
    }
    pyx_searchString(f, "TEXTURE_SCRIPT");
    if (pyx_readWord(f, word, sizeof word))
        pyx_copyField(E.textureScript, word);
    // Skipped when the command line chose a sound mode; MIDAS_MODE and its number are then just
    // words passed over on the way to XM_NAME. A value that does not read leaves soundMode at -1.
    if (E.soundMode == -1) {
        pyx_searchString(f, "MIDAS_MODE");
        int mode;
        if (std::fscanf(f, "%d", &mode) == 1)
            E.soundMode = mode;
    }
    pyx_searchString(f, "XM_NAME");
    char xm[160];
    if (pyx_readWord(f, xm, sizeof xm))
        pyx_copyField(E.xmName, xm);
    // The initialisation script is closed before the scene script is opened.
    ini.reset();

    // This is the file that TEXTURE_SCRIPT named above. In it, SCENE_NAME must come before
    // SECTOR_TRACK.
    ScopedFile scene(pyx_fopen(E.textureScript, "rt"));
    f = scene.get();
    if (!f)
        pyx_fatalErrorf("Impossible d'ouvrir le script %s\n", E.textureScript);
    pyx_searchString(f, "SCENE_NAME");
    if (pyx_readWord(f, word, sizeof word))
        pyx_copyField(E.sceneName, word);
    pyx_searchString(f, "SECTOR_TRACK");
    if (pyx_readWord(f, word, sizeof word))
        pyx_copyField(E.sectorTrack, word);
}
