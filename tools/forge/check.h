// check.h: the timeline check of a data set's modules.
#pragma once
#include <string>

namespace forge {

// Prints each part's start and end in seconds with the song position, and the
// largest index each checked read reaches (intro text, tunnel path and lights,
// sphere path, end scroller text) against what DIR's data holds. 0 when all is
// well; 1, with a "FAIL" line naming the part and the reason, when a part never
// ends, would get no frame, or would read outside its data.
int checkTimeline(const std::string& dir);

}  // namespace forge
