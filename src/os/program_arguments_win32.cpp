/*
 * Rebuilds the arguments from the wide command line, converting each to UTF-8 and ignoring main's
 * argv.
 */
#include "os/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "text/wide_text.h"

namespace tavrin {

std::vector<std::string> programArguments(int, char**) {
  int count = 0;
  // The whole array is one allocation that LocalFree releases; entry 0, the program name, is
  // skipped below.
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count),
                                                           &LocalFree);
  std::vector<std::string> arguments;
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide.get()[i]));
  return arguments;
}

void useUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace tavrin
