#pragma once

#include "AccessControl/Caller.h"

#include "Archive/Archive.h"

#include <json/value.h>

#include <string>

namespace Morvane
{
  namespace DevHost
  {
    // Whether a caller reaches resources of the archive: a study by its labels (and, for a
    // token, by being one of its studies), a series or an instance through its study, a patient
    // when every one of its studies is reached. Safe to use from any thread.
    class StudyReach
    {
    public:
      explicit StudyReach(Archive& archive) : archive_(archive) {}

      // False for a resource that does not exist (or not at that level).
      bool Reaches(const Caller& caller, ResourceLevel level, const std::string& id);

      // The level is looked up first.
      bool ReachesAnyLevel(const Caller& caller, const std::string& id);

      // Keeps the entries of a list that the caller reaches; an entry is an identifier or a
      // record with "ID". With `level` unknown (the lookup's answers) each entry's is looked up.
      void FilterList(Json::Value& list, const Caller& caller, const ResourceLevel* level);

      // Keeps "Changes" about resources the caller reaches (resources since deleted are dropped).
      void FilterChanges(Json::Value& changes, const Caller& caller);

      // Keeps the labels the caller's studies may carry: the authorized ones, and for a token
      // the labels of its studies.
      void FilterLabels(Json::Value& labels, const Caller& caller);

    private:
      Archive& archive_;
    };
  }
}
