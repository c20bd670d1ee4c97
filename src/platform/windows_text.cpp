// UTF-8 and UTF-16 through the Win32 conversions.

#include "platform/windows_text.h"

#include <windows.h>

#include <climits>

namespace map2dmf {

std::wstring Widen(std::string_view text) {
  // The Win32 conversions take the length as an int and fail on a length of zero, so empty text
  // and text longer than INT_MAX both come back as an empty string.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // With no output buffer the call only counts the units needed; as the length is passed
  // explicitly, no terminator is counted or written.
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), wide);
  return result;
}

std::string Narrow(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int narrow = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), narrow, nullptr, nullptr);
  return result;
}

}  // namespace map2dmf
