// dataset.h: every picture, map, table and script of the show, written under one
// folder as a lower-case tree (the engine's path resolver matches names in any case).
#pragma once
#include <string>
#include <vector>

class ProgressLine;

namespace forge {

struct Output {
    std::string root;
    std::string preview;                 // when set, every picture also as PNG here
    std::vector<std::string> written;    // relative paths, in order
    // When set, the terminal line that shows the stage and each file named.
    ProgressLine* progress = nullptr;
    std::string stage;                   // "[3/7] pictures": what is being written

    // "datas\\x.gpk" -> root/datas/x.gpk, folders created; records the name.
    std::string path(const std::string& showName);
    // Shows "pyx-forge: STAGE: what" on the progress line (at most five
    // times a second unless now is set).
    void showProgress(const std::string& what, bool now = false);
};

// The whole of a file's bytes; throws when it cannot be opened.
std::string slurp(const std::string& path);

void writeFont(Output& out);
void writePictures(Output& out);
void writeEffectData(Output& out);
void writeScripts(Output& out);
void writeScenes(Output& out);
// Runs the engine's sector mode (the pyx binary) on every scene with a track and
// stores the measured visibility tables; false when a scene kept its all-visible one.
bool precalculateTracks(Output& out, const std::string& pyx);

}  // namespace forge
