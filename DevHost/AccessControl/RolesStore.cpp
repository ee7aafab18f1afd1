#include "AccessControl/RolesStore.h"

#include "AccessControl/AccessControlNames.h"

#include "MorvaneException.h"
#include "SystemToolbox.h"

#include <boost/filesystem.hpp>
#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <memory>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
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

      // Written beside the file and renamed over it, so that a crash never leaves half a document.
      void WriteWhole(const std::string& path, const Json::Value& document)
      {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "   ";
        boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
        const std::string scratch = path + ".new";
        SystemToolbox::WriteFile(Json::writeString(builder, document), scratch, true);
        boost::filesystem::rename(scratch, path);
      }
    }

    bool IsValidRolesDocument(std::string& reason, const Json::Value& document)
    {
      using namespace AccessControlNames;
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
      if (!boost::filesystem::exists(path_))
      {
        return;
      }
      std::string text;
      SystemToolbox::ReadFile(text, path_);
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      Json::Value stored;
      std::string errors;
      std::string reason;
      if (!reader->parse(text.data(), text.data() + text.size(), &stored, &errors))
      {
        reason = errors;
      }
      else if (IsValidRolesDocument(reason, stored))
      {
        document_ = stored;
        return;
      }
      throw MorvaneException(ErrorCode_BadFileFormat,
                             "The saved roles document " + path_ + " cannot be used: " + reason,
                             true);
    }

    Json::Value RolesStore::Get() const
    {
      std::lock_guard<std::mutex> lock(mutex_);
      return document_;
    }

    void RolesStore::Replace(const Json::Value& document)
    {
      std::string reason;
      if (!IsValidRolesDocument(reason, document))
      {
        throw MorvaneException(ErrorCode_BadRequest, "Not a roles document: " + reason, false);
      }
      Json::Value stored = document;
      if (!stored.isMember(AccessControlNames::kAvailableLabels))
      {
        stored[AccessControlNames::kAvailableLabels] = Json::arrayValue;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      WriteWhole(path_, stored);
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
      target = roles[role];
      return true;
    }
  }
}
