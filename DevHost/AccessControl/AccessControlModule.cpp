/*
 * Reads the settings from the host's configuration and, when access control is on, builds the
 * stores, the authenticator and the gate and registers the routes. The authenticator is given the
 * stores and the gate is given the authenticator, so the parts are built in that order. The routes
 * and the gate share one authenticator.
 */
#include "AccessControl/AccessControlModule.h"

#include "AccessControl/AccessControlRoutes.h"

#include "Logging.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::string StoredFile(const AccessControlSettings& settings, const char* name)
      {
        return settings.storageDirectory + "/access-control/" + name;
      }
    }

    // The parts are given settings_, the module's own copy, because the factory below passes a
    // local that is gone once it returns. settings_ has to stay the first member declared, since
    // the file paths come from it.
    AccessControlModule::AccessControlModule(const AccessControlSettings& settings,
                                             RestRouter& router, RestGateway& dispatch,
                                             Archive& archive) :
      settings_(settings),
      roles_(StoredFile(settings_, "roles.json"), settings_.initialRoles),
      tokens_(StoredFile(settings_, "tokens.json")),
      authenticator_(settings_, roles_, tokens_),
      gate_(dispatch, settings_, authenticator_, archive)
    {
      RegisterAccessControlRoutes(router, settings_, authenticator_, roles_, tokens_, archive);
    }

    std::unique_ptr<AccessControlModule> CreateAccessControlModule(
      const Configuration& configuration, RestRouter& router, RestGateway& dispatch,
      Archive& archive)
    {
      AccessControlSettings settings;
      ReadAccessControlSettings(settings, configuration);
      if (!settings.enabled)
      {
        return nullptr;
      }
      LOG(WARNING) << "Access control is on: " << settings.users.size() << " user(s)"
                   << (settings.providerIssuer.empty()
                         ? ""
                         : ", and the users of the identity provider " + settings.providerIssuer);
      return std::unique_ptr<AccessControlModule>(
        new AccessControlModule(settings, router, dispatch, archive));
    }
  }
}
