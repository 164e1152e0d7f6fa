// check.h: the timeline check of a data set's modules.
#pragma once
#include <string>

namespace forge {

// Prints each part's start and end in seconds with the song position; 0 when every
// part ends, 1 when one never does.
int checkTimeline(const std::string& dir);

}  // namespace forge
