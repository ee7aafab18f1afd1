#include "Framework.h"

#include "Logging.h"
#include "Toolbox.h"

namespace Morvane
{
  namespace Toolbox
  {
    void InitializeOpenSsl()
    {
      LOG(INFO) << "OpenSSL is disabled";
    }

    void FinalizeOpenSsl() {}
  }

  void InitializeFramework()
  {
    Logging::Initialize();
    Toolbox::InitializeOpenSsl();
  }

  void FinalizeFramework()
  {
    Toolbox::FinalizeOpenSsl();
    Logging::Finalize();
  }
}
