#pragma once

#include <json/value.h>

#include <mutex>
#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // A roles document: "available-labels" (list of labels, optional), "roles" (object from role
    // name to {"permissions": list of permission names, "authorized-labels": list of labels,
    // "*" for every label}). Other members are kept as they are. False with the reason otherwise.
    bool IsValidRolesDocument(std::string& reason, const Json::Value& document);

    // The roles document of the access-control stand-in, kept in a file so that a saved
    // document survives a restart. Safe to use from any thread.
    class RolesStore
    {
    public:
      // Reads the file when it exists, otherwise starts from `initial` (already checked).
      // Throws MorvaneException(ErrorCode_BadFileFormat) for a file that is not a roles document.
      RolesStore(const std::string& path, const Json::Value& initial);

      Json::Value Get() const;

      // Checks (ErrorCode_BadRequest with the reason), writes the file, then answers it to later
      // reads. "available-labels" is added, empty, when missing.
      void Replace(const Json::Value& document);

      // The record of a role; false when the document has no such role.
      bool LookupRole(Json::Value& target, const std::string& role) const;

    private:
      std::string path_;
      mutable std::mutex mutex_;
      Json::Value document_;
    };
  }
}
