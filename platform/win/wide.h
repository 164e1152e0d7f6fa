// wide.h: Windows' UTF-16 strings and the engine's UTF-8 ones.
#pragma once
#include <string>

std::wstring plat_wide(const std::string& utf8);
std::string plat_utf8(const std::wstring& wide);
// The system's text for a GetLastError code, in UTF-8, without a line end.
std::string plat_errorText(unsigned long error);
