/*
 * Keeps one roles document in memory and on disk, and answers lookups from memory. A document read
 * from the file or given to Replace must pass IsValidRolesDocument before it is stored, so lookups
 * can rely on its shape. The mutex guards the document in memory and also orders the writes to the
 * file.
 */
#include "AccessControl/RolesStore.h"

#include "AccessControl/AccessControlNames.h"
#include "AccessControl/JsonDocumentFile.h"

#include "MorvaneException.h"

#include <algorithm>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // An empty list passes; a missing member reads as null and fails, which is how the
      // validation below notices that a role lacks one of its lists.
      bool IsListOfStrings(const Json::Value& value)
      {
        if (!value.isArray())
        {
          return false;
        }
        for (const Json::Value& item : value)
        {
          if (!item.isString())
          {
            return false;
          }
        }
        return true;
      }

      // The comparison is exact, case included.
      bool IsKnownPermission(const std::string& name)
      {
        for (const char* permission : AccessControlNames::kPermissions)
        {
          if (name == permission)
          {
            return true;
          }
        }
        return false;
      }
    }

    bool IsValidRolesDocument(std::string& reason, const Json::Value& document)
    {
      using namespace AccessControlNames;
      // Checked first, because JsonCpp allows looking up members by name only on an object or
      // null.
      if (!document.isObject())
      {
        reason = "the document must be an object";
        return false;
      }
      if (document.isMember(kAvailableLabels) && !IsListOfStrings(document[kAvailableLabels]))
      {
        reason = std::string("\"") + kAvailableLabels + "\" must be a list of labels";
        return false;
      }
      if (!document.isMember(kRoles) || !document[kRoles].isObject())
      {
        reason = std::string("\"") + kRoles + "\" must be an object from role names to roles";
        return false;
      }
      const Json::Value& roles = document[kRoles];
      for (const std::string& name : roles.getMemberNames())
      {
        const Json::Value& role = roles[name];
        if (!role.isObject() || !IsListOfStrings(role[kRolePermissions]) ||
            !IsListOfStrings(role[kRoleAuthorizedLabels]))
        {
          reason = "the role \"" + name + "\" needs \"" + kRolePermissions + "\" and \"" +
                   kRoleAuthorizedLabels + "\", lists of texts";
          return false;
        }
        // Refusing unknown names here makes a misspelt permission an error when saving, instead of
        // a role that silently grants less. Labels are not checked against the available ones.
        for (const Json::Value& permission : role[kRolePermissions])
        {
          if (!IsKnownPermission(permission.asString()))
          {
            reason = "the role \"" + name + "\" names an unknown permission \"" +
                     permission.asString() + "\"";
            return false;
          }
        }
      }
      return true;
    }

    RolesStore::RolesStore(const std::string& path, const Json::Value& initial) :
      path_(path),
      document_(initial)
    {
      // The result is not needed: without a file document_ keeps the initial value, and an
      // unusable file throws out of the constructor.
      LoadJsonDocument(path_, "The saved roles document",
                       [this](std::string& reason, const Json::Value& stored) {
                         if (!IsValidRolesDocument(reason, stored))
                         {
                           return false;
                         }
                         document_ = stored;
                         return true;
                       });
    }

    Json::Value RolesStore::Get() const
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Answers a copy, made under the lock, so the caller can use it while another thread
      // replaces the document.
      return document_;
    }

    void RolesStore::Replace(const Json::Value& document)
    {
      std::string reason;
      if (!IsValidRolesDocument(reason, document))
      {
        throw MorvaneException(ErrorCode_BadRequest, "Not a roles document: " + reason, false);
      }
      // Works on a copy, as the missing list may have to be added. Checking and completing happen
      // before the lock, so lookups do not wait for them.
      Json::Value stored = document;
      if (!stored.isMember(AccessControlNames::kAvailableLabels))
      {
        stored[AccessControlNames::kAvailableLabels] = Json::arrayValue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      // The file comes first: if writing throws, document_ still holds the old roles, in step with
      // the old file. One lock spans both steps, so two replacements cannot leave the file and the
      // memory with different documents.
      SaveJsonDocument(path_, stored);
      document_ = stored;
    }

    bool RolesStore::LookupRole(Json::Value& target, const std::string& role) const
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Json::Value& roles = document_[AccessControlNames::kRoles];
      if (!roles.isMember(role))
      {
        return false;
      }
      // Copied under the lock. The next lookup after a Replace sees the new record, without a
      // restart.
      target = roles[role];
      return true;
    }
  }
}
