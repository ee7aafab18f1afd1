#pragma once

#include "Configuration/Configuration.h"

#include <json/value.h>

#include <map>
#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The access-control stand-in's settings, read once at start-up. It is on when the host's
    // configuration has an "Authorization" section (the section extensions read to detect the
    // access-control extension); what only the stand-in needs lives in the "DevHost" section.
    struct AccessControlSettings
    {
      bool enabled = false;
      std::vector<StandInUser> users;  // DevHost.Users
      Json::Value initialRoles;        // DevHost.Roles: the roles document until one is saved
      // DevHost.IdentityProvider: whose access tokens are accepted. No issuer: no provider.
      std::string providerIssuer;    // "Issuer", the "iss" of its tokens
      std::string providerAudience;  // "Audience", which its tokens must name in "aud"
      std::string providerKeysUrl;  // "JwksUrl", default: Issuer + "/protocol/openid-connect/certs"
      std::string roleClaim = "lumora_role";  // "RoleClaim", the claim that names the user's role
      // Paths reached without credentials (DevHost.OpenPaths); an entry ending in "*" opens
      // every path it starts.
      std::vector<std::string> openPaths;
      std::string tokenLandingPage = "/ui/app/token-landing.html";  // DevHost.TokenLandingPage
      std::map<std::string, std::string> tokenRedirects;            // DevHost.TokenRedirects
      std::string storageDirectory;  // where the roles and the issued tokens are kept
    };

    // Throws MorvaneException(ErrorCode_BadFileFormat) for a key of the wrong type, naming it.
    void ReadAccessControlSettings(AccessControlSettings& target,
                                   const Configuration& configuration);
  }
}
