#pragma once

#include "AccessControl/AccessControlSettings.h"
#include "AccessControl/Caller.h"
#include "AccessControl/RolesStore.h"
#include "AccessControl/TokenStore.h"
#include "AccessControl/ProviderTokens.h"

#include "Rest/RestRequest.h"

#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    enum CredentialOutcome
    {
      CredentialOutcome_Accepted,
      CredentialOutcome_Missing,  // the request carries no credential
      CredentialOutcome_Unknown,  // none of its credentials is known
      CredentialOutcome_Expired   // its only known credential is a token that has expired
    };

    // Recognises the caller of a request: "authorization" (with or without "Bearer "), "token"
    // and "auth-token", among the headers, then among the query arguments. The first credential
    // accepted wins: a user of DevHost.Users, an issued token, then (when one is configured)
    // an access token of the identity provider. Safe to use from any thread.
    class Authenticator
    {
    public:
      Authenticator(const AccessControlSettings& settings, const RolesStore& roles,
                    const TokenStore& tokens);

      CredentialOutcome Authenticate(Caller& target, const RestRequest& request) const;

    private:
      CredentialOutcome Recognise(Caller& target, const std::string& credential) const;
      void ApplyRole(Caller& target, const std::string& role) const;

      const AccessControlSettings& settings_;
      const RolesStore& roles_;
      const TokenStore& tokens_;
      std::unique_ptr<ProviderTokens> provider_;
    };
  }
}
