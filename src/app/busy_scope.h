#pragma once
// The wait cursor while the GUI thread is blocked in a push or a fetch: the
// window begins and ends it, a BusyScope spans the blocking call.
namespace tavrin {

class BusyIndicator {
 public:
  virtual ~BusyIndicator() = default;
  // Calls nest: the indicator shows until the last begin has its end.
  virtual void beginBusy() = 0;
  virtual void endBusy() = 0;
};

class BusyScope {
 public:
  explicit BusyScope(BusyIndicator& indicator) : indicator_(indicator) { indicator_.beginBusy(); }
  ~BusyScope() { indicator_.endBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  BusyIndicator& indicator_;
};

}  // namespace tavrin
