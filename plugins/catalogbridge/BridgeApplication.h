// A minimal application base: one global application object, created at
// start-up, whose InitInstance runs the program. When InitInstance returns
// false the program ends at once.
#pragma once

namespace catalogbridge {

class BridgeApplication {
 public:
  BridgeApplication();
  virtual ~BridgeApplication();
  BridgeApplication(const BridgeApplication&) = delete;
  BridgeApplication& operator=(const BridgeApplication&) = delete;

  // The one application object, or none.
  static BridgeApplication* Current();

  // Base initialisation; true.
  virtual bool InitInstance();
  // The message loop of a windowed program; this base has no windows and
  // returns the exit code at once.
  virtual int RunLoop();
  // Runs the program: InitInstance, then the loop when it returned true.
  int Run();

 private:
  static BridgeApplication* current_;
};

}  // namespace catalogbridge
