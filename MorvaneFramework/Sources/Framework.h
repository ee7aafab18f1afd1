#pragma once

// Start and end of the framework for a program that owns it (the extension calls neither: the
// host owns the process). Call them once each, on the main thread, around everything else.
namespace Morvane
{
  // The logging facility in standalone mode, then the cryptographic library.
  void InitializeFramework();

  // The reverse order.
  void FinalizeFramework();
}
