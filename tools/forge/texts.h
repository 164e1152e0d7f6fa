// texts.h: the words set in the show's pictures.
#pragma once
#include <string>
#include <vector>

namespace forge {

extern const std::vector<std::string> kIntroStory;     // the intro's scrolling text
extern const std::vector<std::string> kGreetings;      // ten groups, one a strip
extern const std::vector<std::string> kEndScroll;      // the end scroller
struct Credit { const char* role; const char* name; const char* line; };
extern const Credit kCredits[4];

}  // namespace forge
