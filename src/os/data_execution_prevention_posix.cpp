/*
 * On this platform the protection is never turned off: always false.
 */
#include "os/data_execution_prevention.h"

namespace tavrin {

bool turnOffDataExecutionPrevention() { return false; }

}  // namespace tavrin
