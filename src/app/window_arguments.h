#pragma once
// The window program's command line: "--complete-renderer" has the sniff
// page run the complete renderer (ConnectionManager and RenderingControl
// beside AVTransport) instead of the sniffing renderer alone. Arguments it
// does not know (Qt's own among them) are left alone.
#include <string>
#include <vector>

namespace tavrin {

struct AppState;

extern const char kCompleteRendererArgument[];

// Sets what the arguments after the program name ask for; before the
// window starts anything.
void applyWindowArguments(AppState& state, const std::vector<std::string>& arguments);

}  // namespace tavrin
