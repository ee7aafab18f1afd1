#include "AccessControl/AccessControlSettings.h"

#include "AccessControl/AccessControlNames.h"
#include "AccessControl/RolesStore.h"

#include "MorvaneException.h"

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      const char* const kDefaultOpenPaths[] = {
        "/",                                // the redirect to the application
        "/ui/app/*",                        // the application's pages and files
        "/ui/api/pre-login-configuration",  // read before the login
        "/auth/tokens/decode",              // the token landing page, before any credential
      };

      // Gives null both for a missing key and for a section that is not an object, so lookups can
      // be chained without checking each step: without "DevHost", its "Roles" is simply null. The
      // result refers into the section, which has to outlive it.
      const Json::Value& Member(const Json::Value& section, const char* key)
      {
        static const Json::Value null;
        return section.isObject() && section.isMember(key) ? section[key] : null;
      }

      void ReadText(std::string& target, const Json::Value& section, const char* key,
                    const std::string& dottedPath)
      {
        const Json::Value& value = Member(section, key);
        if (value.isNull())
        {
          // Leaves the target as it was, which is how the defaults of the settings structure, such
          // as the role claim, survive an absent key.
          return;
        }
        if (!value.isString())
        {
          ThrowBadOptionType(dottedPath, "a string");
        }
        target = value.asString();
      }
    }

    void ReadAccessControlSettings(AccessControlSettings& target,
                                   const Configuration& configuration)
    {
      // Starts from the defaults, so that nothing of an earlier read remains; the open paths below
      // are appended and would otherwise pile up.
      target = AccessControlSettings();
      // An "Authorization" that is not an object, such as null or true, leaves access control off.
      target.enabled = configuration.document.isMember("Authorization") &&
                       configuration.document["Authorization"].isObject();
      target.users = configuration.users;
      target.storageDirectory = configuration.storageDirectory;

      const Json::Value& devHost = Member(configuration.document, "DevHost");

      const Json::Value& roles = Member(devHost, "Roles");
      if (roles.isNull())
      {
        // An empty but complete roles document: both members are present, with no labels and no
        // roles.
        target.initialRoles = Json::objectValue;
        target.initialRoles[AccessControlNames::kAvailableLabels] = Json::arrayValue;
        target.initialRoles[AccessControlNames::kRoles] = Json::objectValue;
      }
      else
      {
        std::string reason;
        if (!IsValidRolesDocument(reason, roles))
        {
          throw MorvaneException(ErrorCode_BadFileFormat,
                                 "\"DevHost.Roles\" is not a roles document: " + reason, true);
        }
        target.initialRoles = roles;
      }

      const Json::Value& provider = Member(devHost, "IdentityProvider");
      if (!provider.isNull() && !provider.isObject())
      {
        ThrowBadOptionType("DevHost.IdentityProvider", "an object");
      }
      ReadText(target.providerIssuer, provider, "Issuer", "DevHost.IdentityProvider.Issuer");
      ReadText(target.providerAudience, provider, "Audience", "DevHost.IdentityProvider.Audience");
      ReadText(target.providerKeysUrl, provider, "JwksUrl", "DevHost.IdentityProvider.JwksUrl");
      ReadText(target.roleClaim, provider, "RoleClaim", "DevHost.IdentityProvider.RoleClaim");
      // A provider section, even an empty one, needs both texts. Without the section both stay
      // empty, which means no provider.
      if (!provider.isNull() && (target.providerIssuer.empty() || target.providerAudience.empty()))
      {
        throw MorvaneException(ErrorCode_BadFileFormat,
                               "\"DevHost.IdentityProvider\" needs \"Issuer\" and \"Audience\"",
                               true);
      }
      // Has to follow the reading of "JwksUrl" and "Issuer": a configured address wins, and the
      // default is built from the issuer.
      if (target.providerKeysUrl.empty() && !target.providerIssuer.empty())
      {
        target.providerKeysUrl = target.providerIssuer + "/protocol/openid-connect/certs";
      }

      const Json::Value& open = Member(devHost, "OpenPaths");
      if (open.isNull())
      {
        target.openPaths.assign(std::begin(kDefaultOpenPaths), std::end(kDefaultOpenPaths));
      }
      else
      {
        if (!open.isArray())
        {
          ThrowBadOptionType("DevHost.OpenPaths", "a list of strings");
        }
        for (const Json::Value& path : open)
        {
          if (!path.isString())
          {
            ThrowBadOptionType("DevHost.OpenPaths", "a list of strings");
          }
          target.openPaths.push_back(path.asString());
        }
      }

      ReadText(target.tokenLandingPage, devHost, "TokenLandingPage", "DevHost.TokenLandingPage");

      // The built-in addresses go in first and the configured ones overwrite them by name, so
      // configuring "meddream-instant-link" alone leaves the other types at their defaults.
      for (const AccessControlNames::TokenType& type : AccessControlNames::kTokenTypes)
      {
        target.tokenRedirects[type.name] = type.redirect;
      }
      const Json::Value& redirects = Member(devHost, "TokenRedirects");
      if (!redirects.isNull())
      {
        if (!redirects.isObject())
        {
          ThrowBadOptionType("DevHost.TokenRedirects", "an object");
        }
        for (const std::string& type : redirects.getMemberNames())
        {
          if (!redirects[type].isString())
          {
            ThrowBadOptionType("DevHost.TokenRedirects." + type, "a string");
          }
          target.tokenRedirects[type] = redirects[type].asString();
        }
      }
    }
  }
}
