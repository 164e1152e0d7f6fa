// version.h: the build's version, taken from the repository when it was built.
#pragma once

// "r812-g46f7f58", a tag's name ("1.0", "1.0-3-g46f7f58"), or "unknown";
// "-modified" ends it when the work tree had changes.
const char* pyx_version();
