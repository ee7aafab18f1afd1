/*
 * Answers what an accepted caller may do and which studies they reach, from the fields filled in
 * at authentication. Permissions and reach are separate questions: holding a permission says
 * nothing about a study, and the reverse. None of these methods changes the caller.
 */
#include "AccessControl/Caller.h"

#include "AccessControl/AccessControlNames.h"

#include "Toolbox.h"

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      bool Contains(const std::vector<std::string>& values, const std::string& value)
      {
        return std::find(values.begin(), values.end(), value) != values.end();
      }
    }

    bool Caller::HasPermission(const std::string& alternatives) const
    {
      if (alternatives.empty())
      {
        return true;
      }
      // Checked before splitting, so "all" satisfies even a permission name that no role lists.
      if (Contains(permissions, AccessControlNames::kAll))
      {
        return true;
      }
      std::vector<std::string> wanted;
      Toolbox::TokenizeString(wanted, alternatives, '|');
      for (const std::string& permission : wanted)
      {
        if (Contains(permissions, permission))
        {
          return true;
        }
      }
      return false;
    }

    bool Caller::ReachesStudy(const std::string& studyId,
                              const std::vector<std::string>& studyLabels) const
    {
      // The two limits add up: the study must pass the list of studies first, and then the labels
      // below.
      if (!everyStudy && !Contains(studyIds, studyId))
      {
        return false;
      }
      if (everyLabel)
      {
        return true;
      }
      // One shared label is enough. A study without labels ends in false, so only a caller with
      // every label reaches it.
      for (const std::string& label : studyLabels)
      {
        if (Contains(authorizedLabels, label))
        {
          return true;
        }
      }
      return false;
    }

    FindScope Caller::GetFindScope() const
    {
      FindScope scope;
      scope.everyLabel = everyLabel;
      scope.anyOfLabels = authorizedLabels;
      scope.everyStudy = everyStudy;
      scope.studyIds = studyIds;
      return scope;
    }

    Json::Value Caller::GetProfile() const
    {
      // The further members are copied first, so that the fields set below replace members of the
      // same name: the answer shows the permissions in force, not those written in the profile.
      Json::Value result = profile.isObject() ? profile : Json::Value(Json::objectValue);
      result["name"] = name;
      result[AccessControlNames::kRolePermissions] = Json::arrayValue;
      for (const std::string& permission : permissions)
      {
        result[AccessControlNames::kRolePermissions].append(permission);
      }
      result[AccessControlNames::kRoleAuthorizedLabels] = Json::arrayValue;
      // "*" was taken out of authorizedLabels when the labels were read, so it is put back here.
      if (everyLabel)
      {
        result[AccessControlNames::kRoleAuthorizedLabels].append(AccessControlNames::kEveryLabel);
      }
      for (const std::string& label : authorizedLabels)
      {
        result[AccessControlNames::kRoleAuthorizedLabels].append(label);
      }
      result["roles"] = Json::arrayValue;
      for (const std::string& role : roles)
      {
        result["roles"].append(role);
      }
      return result;
    }
  }
}
