// show_data.cpp: the data set the show's end-to-end tests share.
#include "demo/show_data.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::runProgram;
using testsupport::RunResult;

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

const DataSet& dataSet()
{
    static DataSet set = [] {
        DataSet d;
        const std::string forge = PYX_FORGE_BIN;
        if (forge.empty()) {
            d.whyNot = "pyx-forge is not built in this tree";
            return d;
        }
        const testsupport::ForgedDataSet forged = testsupport::copyOfForgedDataSet(forge, "show");
        RunResult r = forged.forgeRun;
        d.dir = forged.dir;
        bool script = false;  // "PYX.INI" in any letter case, as the engine finds it
        if (!d.dir.empty())
            for (const auto& e : fs::directory_iterator(d.dir))
                script = script || lower(e.path().filename().string()) == "pyx.ini";
        if (r.status != 0 || !script) {
            d.whyNot = "pyx-forge cannot write the data set yet (status " + std::to_string(r.status) +
                       "): " + r.out.substr(0, 300) + r.err.substr(0, 300);
            return d;
        }
        // A data set the show stops in for a file it cannot open is not
        // complete yet; any other failure is the show's and fails the tests.
        r = runProgram(PYX_BIN, {"--headless", "--key", "ESC@0"}, d.dir);
        for (const char* missing : {"gzopen error - file ", "Impossible d'ouvrir", "fopen failure - ",
                                    " does not exist\n", "Can't open file : ", "File not found"})
            if (r.status != 0 && r.out.find(missing) != std::string::npos)
                d.whyNot = "the data set pyx-forge writes lacks a file the show reads: " + r.out;
        return d;
    }();
    return set;
}
