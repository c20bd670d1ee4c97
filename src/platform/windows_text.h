#pragma once
// Text between the program and the Win32 API on Windows: the program keeps
// every name and path in UTF-8, the wide-character API takes UTF-16.

#include <string>
#include <string_view>

namespace map2dmf {

// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD, so that such a
// name is simply not found.
std::wstring Widen(std::string_view text);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace map2dmf
