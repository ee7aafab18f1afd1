#pragma once

#include "Archive/FindRequest.h"

#include <json/value.h>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Who a request comes from, once its credentials are accepted, and what they may reach.
    // Plain value, built per request.
    struct Caller
    {
      enum Kind
      {
        Kind_User,      // a user of DevHost.Users
        Kind_Provider,  // a user of the identity provider
        Kind_Token      // the bearer of an issued token
      };

      Kind kind = Kind_User;
      std::string name;
      std::vector<std::string> roles;
      std::vector<std::string> permissions;       // as the role has them; "all" stands for each
      bool everyLabel = false;                    // "*" among the authorized labels
      std::vector<std::string> authorizedLabels;  // the studies carrying one of them are reached
      bool everyStudy = true;
      std::vector<std::string> studyIds;        // a token: exactly these studies
      Json::Value profile = Json::objectValue;  // further members of the user's profile

      // True when the caller has one of the alternatives, separated by "|" ("all" counts for
      // every one). The empty text asks for nothing.
      bool HasPermission(const std::string& alternatives) const;

      // Whether nothing limits the studies reached.
      bool ReachesEverything() const { return everyLabel && everyStudy; }

      // Whether a study carrying these labels is reached.
      bool ReachesStudy(const std::string& studyId,
                        const std::vector<std::string>& studyLabels) const;

      FindScope GetFindScope() const;

      // {"name", "permissions", "authorized-labels", "roles", ...the further members}.
      Json::Value GetProfile() const;
    };
  }
}
