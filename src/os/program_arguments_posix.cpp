/*
 * Hands back main's own argv after the program name; the console needs no change.
 */
#include "os/program_arguments.h"

namespace tavrin {

std::vector<std::string> programArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void useUtf8Console() {}

}  // namespace tavrin
