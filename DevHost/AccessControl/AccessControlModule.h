#pragma once

#include "AccessControl/AccessControlSettings.h"
#include "AccessControl/AccessGate.h"
#include "AccessControl/Authenticator.h"
#include "AccessControl/RolesStore.h"
#include "AccessControl/TokenStore.h"

#include "Archive/Archive.h"
#include "Configuration/Configuration.h"
#include "Extensions/RestGateway.h"
#include "Rest/RestRouter.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    // The access-control stand-in while the host serves: its routes on the router, and the gate
    // that HTTP requests pass (GetGate) before `dispatch`. The roles and the issued tokens are
    // kept in StorageDirectory/access-control/. Everything given must outlive the module.
    class AccessControlModule
    {
    public:
      // The extension the stand-in appears as in the host's list of extensions.
      static constexpr const char* kExtensionId = "authorization";

      AccessControlModule(const AccessControlSettings& settings, RestRouter& router,
                          RestGateway& dispatch, Archive& archive);

      RestGateway& GetGate() { return gate_; }

    private:
      AccessControlSettings settings_;
      RolesStore roles_;
      TokenStore tokens_;
      Authenticator authenticator_;
      AccessGate gate_;
    };

    // Null when the configuration has no "Authorization" section. Throws MorvaneException
    // (ErrorCode_BadFileFormat) for settings or saved files that cannot be used.
    std::unique_ptr<AccessControlModule> CreateAccessControlModule(
      const Configuration& configuration, RestRouter& router, RestGateway& dispatch,
      Archive& archive);
  }
}
