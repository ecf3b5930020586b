#pragma once
// The wait cursor of the Qt window, over the whole application.
#include "app/busy_scope.h"

namespace tavrin {

class BusyCursor : public BusyIndicator {
 public:
  void beginBusy() override;
  void endBusy() override;
};

}  // namespace tavrin
