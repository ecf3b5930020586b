#pragma once
// The program's arguments as UTF-8, whatever the system hands main: on
// Windows main's argv is in the ANSI code page (GBK on Chinese systems), so
// the arguments are read from the wide command line instead.
#include <string>
#include <vector>

namespace tavrin {

// The arguments after the program's name.
std::vector<std::string> programArguments(int argc, char** argv);

// Makes the console show the UTF-8 the program writes (Windows' console
// otherwise reads it in the ANSI code page); nothing to do on Linux.
void useUtf8Console();

}  // namespace tavrin
