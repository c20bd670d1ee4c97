// The host of a Windows front end. Windows hands a program its command
// line as one wide string (CommandLineToArgvW comes with windows.h), and
// its shells leave wildcards to the program.

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "platform/host.h"
#include "platform/windows_file_system.h"
#include "platform/windows_text.h"

namespace map2dmf {
namespace {

std::wstring Folded(std::wstring text) {
  if (!text.empty()) CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// * for any run of characters, ? for one; both texts folded to upper case.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::wstring_view::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starAt = p++;
      resumeAt = n;
    } else if (starAt != std::wstring_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

// The names an argument with wildcards in its last component stands for,
// by its long names only (Windows alone would match "*.map" against the
// short name of "notes.mapx" too), in name order with case ignored.
std::vector<std::string> Expand(const std::wstring& argument) {
  const auto cut = argument.find_last_of(L"\\/:");
  const std::wstring directory = cut == std::wstring::npos ? L"" : argument.substr(0, cut + 1);
  const std::wstring pattern = Folded(argument.substr(cut == std::wstring::npos ? 0 : cut + 1));
  if (pattern.find_first_of(L"*?") == std::wstring::npos) return {Narrow(argument)};

  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileExW((directory + L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name(data.cFileName);
      if (name != L"." && name != L".." && Matches(pattern, Folded(name))) names.push_back(name);
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  if (names.empty()) return {Narrow(argument)};
  std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
    const std::wstring foldedA = Folded(a);
    const std::wstring foldedB = Folded(b);
    return foldedA != foldedB ? foldedA < foldedB : a < b;
  });
  std::vector<std::string> expanded;
  expanded.reserve(names.size());
  for (const std::wstring& name : names) expanded.push_back(Narrow(directory + name));
  return expanded;
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> result;
  if (arguments == nullptr) return result;
  for (int i = 1; i < count; ++i) {
    for (std::string& argument : Expand(arguments[i])) result.push_back(std::move(argument));
  }
  LocalFree(arguments);
  return result;
}

std::filesystem::path HostPath(const std::string& name) { return Widen(name); }

std::string HostText(const std::filesystem::path& path) { return Narrow(path.native()); }

bool StandardErrorIsTerminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) return false;
  return SetConsoleMode(error, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::unique_ptr<FileSystem> MakeHostFileSystem() { return std::make_unique<WindowsFileSystem>(); }

}  // namespace map2dmf
