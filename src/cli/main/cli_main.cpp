// tavrin-cli: the command-line front end over the program's core.
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "os/program_arguments.h"

int main(int argc, char** argv) {
  tavrin::useUtf8Console();
  return tavrin::runCli(tavrin::programArguments(argc, argv), std::cout, std::cerr);
}
