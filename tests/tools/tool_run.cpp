// tool_run.cpp: running tools/ scripts and the shared forged data set.
#include "tool_run.h"

#include <filesystem>

namespace tooltest {

namespace {

// Holds either the copied data set's directory or the reason there is none.
struct Forged {
    std::string dir, problem;
};

const Forged& forged()
{
    // The lambda runs once per program, on the first call to dataSet or dataSetProblem; later
    // calls return the same result.
    static const Forged set = [] {
        Forged f;
        if (forge().empty()) {
            f.problem = "pyx-forge is not built in this tree";
            return f;
        }
        const testsupport::ForgedDataSet set = testsupport::copyOfForgedDataSet(forge(), "tools-data");
        const testsupport::RunResult& r = set.forgeRun;
        const std::string& dir = set.dir;
        if (r.status != 0) {
            // The message keeps at most the first 300 characters of each of standard output and
            // standard error.
            f.problem = "pyx-forge failed (status " + std::to_string(r.status) + "): " + r.out.substr(0, 300) +
                        r.err.substr(0, 300);
            return f;
        }
        f.dir = dir;
        return f;
    }();
    return set;
}

}  // namespace

testsupport::RunResult runTool(const std::string& name, const std::vector<std::string>& args)
{
    // Every tool run gets its own fresh working directory inside the test program's temporary
    // root.
    return testsupport::runProgram(std::string(PYX_SOURCE_DIR) + "/tools/" + name, args,
                                   testsupport::makeTempDir("tool-" + name));
}

std::string engine() { return PYX_BIN; }
std::string forge() { return PYX_FORGE_BIN; }

const std::string& dataSet() { return forged().dir; }
const std::string& dataSetProblem() { return forged().problem; }

}  // namespace tooltest
