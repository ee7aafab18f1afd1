/*
 * Turns the credentials carried by a request into a Caller. Authenticate collects the candidates
 * and hands them one by one to Recognise, which tries the configured users, then the issued
 * tokens, then the identity provider. Permissions and labels come from the roles store through
 * ApplyRole, from the user's own profile, or, for an issued token, from a fixed list. The target
 * is written only when a credential is accepted.
 */
#include "AccessControl/Authenticator.h"

#include "AccessControl/AccessControlNames.h"

#include <boost/algorithm/string/predicate.hpp>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::vector<std::string> ReadTexts(const Json::Value& values)
      {
        std::vector<std::string> result;
        if (values.isArray())
        {
          // Items that are not strings are skipped, and a missing member, read as null, gives an
          // empty list: bad data grants less, not more.
          for (const Json::Value& value : values)
          {
            if (value.isString())
            {
              result.push_back(value.asString());
            }
          }
        }
        return result;
      }

      void ApplyAuthorizedLabels(Caller& target, const std::vector<std::string>& labels)
      {
        // Both fields are reset first, so the result depends on this list alone: "*" and "x" give
        // everyLabel true and authorizedLabels holding just "x".
        target.everyLabel = false;
        target.authorizedLabels.clear();
        for (const std::string& label : labels)
        {
          if (label == AccessControlNames::kEveryLabel)
          {
            target.everyLabel = true;
          }
          else
          {
            target.authorizedLabels.push_back(label);
          }
        }
      }

      std::string WithoutBearer(const std::string& value)
      {
        // 7 is the length of "Bearer " with its space; the case of the prefix does not matter, so
        // "bearer abc" gives "abc".
        return boost::algorithm::istarts_with(value, "Bearer ") ? value.substr(7) : value;
      }

      // Equal texts, compared in a time that does not depend on where they differ.
      bool SameSecret(const std::string& a, const std::string& b)
      {
        // The loop covers only the length of a, so this starting value is what refuses a longer b:
        // "abc" against "abcd" finds no differing character but stays at 1.
        unsigned char difference = a.size() == b.size() ? 0 : 1;
        for (size_t i = 0; i < a.size(); i++)
        {
          difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
        }
        return difference == 0;
      }
    }

    Authenticator::Authenticator(const AccessControlSettings& settings, const RolesStore& roles,
                                 const TokenStore& tokens) :
      settings_(settings),
      roles_(roles),
      tokens_(tokens)
    {
      // Without an issuer provider_ stays null and Recognise skips that step. A malformed keys
      // address throws from here, so no Authenticator is built.
      if (!settings.providerIssuer.empty())
      {
        provider_.reset(new ProviderTokens(settings.providerIssuer, settings.providerAudience,
                                           settings.providerKeysUrl));
      }
    }

    void Authenticator::ApplyRole(Caller& target, const std::string& role) const
    {
      // Recorded before the lookup, so the caller's profile shows the role even when the document
      // lacks it.
      target.roles.push_back(role);
      Json::Value record;
      if (roles_.LookupRole(record, role))
      {
        target.permissions = ReadTexts(record[AccessControlNames::kRolePermissions]);
        ApplyAuthorizedLabels(target, ReadTexts(record[AccessControlNames::kRoleAuthorizedLabels]));
      }
      // A role the document does not have gives nothing: the user is known but may do nothing.
    }

    CredentialOutcome Authenticator::Recognise(Caller& target, const std::string& credential) const
    {
      // Refused before any comparison, since a configured user with an empty token would otherwise
      // match it.
      if (credential.empty())
      {
        return CredentialOutcome_Unknown;
      }

      for (const StandInUser& user : settings_.users)
      {
        if (SameSecret(user.token, credential))
        {
          target = Caller();
          target.kind = Caller::Kind_User;
          target.name = user.name;
          target.profile = user.profile;
          // A named role takes precedence: permissions and labels in the profile count only for a
          // user without one.
          if (!user.role.empty())
          {
            ApplyRole(target, user.role);
          }
          else
          {
            target.permissions = ReadTexts(user.profile[AccessControlNames::kRolePermissions]);
            ApplyAuthorizedLabels(
              target, ReadTexts(user.profile[AccessControlNames::kRoleAuthorizedLabels]));
          }
          return CredentialOutcome_Accepted;
        }
      }

      IssuedToken issued;
      switch (tokens_.Check(issued, credential, TokenStore::Now()))
      {
        case TokenStatus_Valid:
          target = Caller();
          target.kind = Caller::Kind_Token;
          target.name = issued.type;
          target.permissions.assign(std::begin(AccessControlNames::kTokenPermissions),
                                    std::end(AccessControlNames::kTokenPermissions));
          // With every label granted, ReachesStudy comes down to the listed studies; an empty list
          // reaches none.
          target.everyLabel = true;
          target.everyStudy = false;
          target.studyIds = issued.studyIds;
          return CredentialOutcome_Accepted;
        // The token is known, so the provider is not asked about it.
        case TokenStatus_Expired:
          return CredentialOutcome_Expired;
        default:
          break;
      }

      Json::Value claims;
      if (provider_ && provider_->Verify(claims, credential, TokenStore::Now()))
      {
        target = Caller();
        target.kind = Caller::Kind_Provider;
        target.name = claims.isMember("preferred_username")
                        ? claims["preferred_username"].asString()
                        : claims["sub"].asString();
        // Only one role is applied: a claim holding the list "a", "b" gives "a". Without a usable
        // claim the caller is still accepted, but with no permissions and no labels.
        const Json::Value& role = claims[settings_.roleClaim];
        if (role.isString())
        {
          ApplyRole(target, role.asString());
        }
        else if (role.isArray() && !role.empty() && role[0].isString())
        {
          ApplyRole(target, role[0].asString());
        }
        return CredentialOutcome_Accepted;
      }
      return CredentialOutcome_Unknown;
    }

    CredentialOutcome Authenticator::Authenticate(Caller& target, const RestRequest& request) const
    {
      std::vector<std::string> credentials;
      for (const char* name : AccessControlNames::kCredentialNames)
      {
        std::string value;
        if (request.LookupHeader(value, name))
        {
          credentials.push_back(WithoutBearer(value));
        }
      }
      for (const char* name : AccessControlNames::kCredentialNames)
      {
        std::string value;
        if (request.LookupGetArgument(value, name))
        {
          credentials.push_back(WithoutBearer(value));
        }
      }
      if (credentials.empty())
      {
        return CredentialOutcome_Missing;
      }

      // An expired token is remembered while the remaining credentials are tried: expired then
      // unknown answers Expired, expired then accepted answers Accepted.
      CredentialOutcome outcome = CredentialOutcome_Unknown;
      for (const std::string& credential : credentials)
      {
        const CredentialOutcome tried = Recognise(target, credential);
        if (tried == CredentialOutcome_Accepted)
        {
          return tried;
        }
        if (tried == CredentialOutcome_Expired)
        {
          outcome = tried;
        }
      }
      return outcome;
    }
  }
}
