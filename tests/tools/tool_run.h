// tool_run.h: the scripts of tools/ run as a user runs them, against the
// engine and forge of this build, on a data set the forge writes once per
// test program.
#pragma once
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tooltest {

// Runs tools/NAME with the arguments (standard input empty, the working
// directory a fresh temporary one): its exit status, standard output and
// standard error.
testsupport::RunResult runTool(const std::string& name, const std::vector<std::string>& args);

// The engine and the forge of this build, for the tools' --pyx and --forge.
std::string engine();
std::string forge();

// A data set written by the forge of this build, the first time it is asked
// for; empty when the forge could not write one (reason() then says why).
const std::string& dataSet();
const std::string& dataSetProblem();

}  // namespace tooltest
