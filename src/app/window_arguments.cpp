/*
 * Reads the window program's arguments into AppState.
 */
#include "app/window_arguments.h"

#include "app/app_state.h"

namespace tavrin {

const char kCompleteRendererArgument[] = "--complete-renderer";

void applyWindowArguments(AppState& state, const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Only an exact match counts; the flag is never cleared, so repeating the argument changes
    // nothing.
    if (argument == kCompleteRendererArgument) state.rendererComplete = true;
  }
}

}  // namespace tavrin
