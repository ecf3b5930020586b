/*
 * Gives no version facts, so osVersionText returns empty here.
 */
#include "host/os_version.h"

namespace tavrin {

bool queryOsVersionFacts(OsVersionFacts&) { return false; }

}  // namespace tavrin
