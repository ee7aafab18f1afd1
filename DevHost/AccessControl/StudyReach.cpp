/*
 * Decides access by reducing a resource of any level to the studies it belongs to or contains,
 * then asking the caller about each study's identifier and labels. The filters apply that decision
 * to finished answers, rebuilding the JSON array with the entries that pass, in their order.
 * Callers without limits skip the filtering, and answers of an unexpected shape are left as they
 * are. Nothing is cached here: each decision reads the archive again.
 */
#include "AccessControl/StudyReach.h"

#include "MorvaneException.h"

#include <algorithm>
#include <set>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      std::vector<std::string> LabelsOf(const Json::Value& record)
      {
        std::vector<std::string> labels;
        for (const Json::Value& label : record["Labels"])
        {
          labels.push_back(label.asString());
        }
        return labels;
      }
    }

    // The existence and level check comes before the shortcut for unlimited callers, so even they
    // get false for an unknown identifier or a wrong level.
    bool StudyReach::Reaches(const Caller& caller, ResourceLevel level, const std::string& id)
    {
      ResourceLevel actual;
      if (!archive_.LookupLevel(actual, id) || actual != level)
      {
        return false;
      }
      if (caller.ReachesEverything())
      {
        return true;
      }
      // The lookup above has released the archive's lock, so the resource can vanish before these
      // reads; the exception is then answered as "not reached".
      try
      {
        // Each branch fills this array with study records, so that one loop can judge all levels.
        Json::Value studies = Json::arrayValue;
        if (level == ResourceLevel_Patient)
        {
          archive_.GetDescendants(studies, level, id, ResourceLevel_Study, {});
        }
        else if (level == ResourceLevel_Study)
        {
          Json::Value study;
          archive_.GetResource(study, level, id, {});
          studies.append(study);
        }
        else
        {
          Json::Value study;
          archive_.GetAncestor(study, level, id, ResourceLevel_Study);
          studies.append(study);
        }
        // Without this check, a patient with no study left would pass the loop below, which
        // refuses only when it meets a study out of reach.
        if (studies.empty())
        {
          return false;
        }
        // One study out of reach is enough to refuse: a patient with two studies, one of them
        // reached, is not reached.
        for (const Json::Value& study : studies)
        {
          if (!caller.ReachesStudy(study["ID"].asString(), LabelsOf(study)))
          {
            return false;
          }
        }
        return true;
      }
      catch (const MorvaneException&)
      {
        return false;  // deleted meanwhile
      }
    }

    bool StudyReach::ReachesAnyLevel(const Caller& caller, const std::string& id)
    {
      ResourceLevel level;
      return archive_.LookupLevel(level, id) && Reaches(caller, level, id);
    }

    void StudyReach::FilterList(Json::Value& list, const Caller& caller, const ResourceLevel* level)
    {
      if (!list.isArray() || caller.ReachesEverything())
      {
        return;
      }
      Json::Value kept = Json::arrayValue;
      for (const Json::Value& entry : list)
      {
        // An entry that is neither a text nor an object with a textual "ID" gets an empty
        // identifier and is dropped below.
        const std::string id =
          entry.isString()
            ? entry.asString()
            : (entry.isObject() && entry["ID"].isString() ? entry["ID"].asString() : "");
        if (!id.empty() && (level ? Reaches(caller, *level, id) : ReachesAnyLevel(caller, id)))
        {
          kept.append(entry);
        }
      }
      list = kept;
    }

    void StudyReach::FilterChanges(Json::Value& changes, const Caller& caller)
    {
      if (!changes.isObject() || !changes["Changes"].isArray() || caller.ReachesEverything())
      {
        return;
      }
      // Changes concern resources of several levels, so no level is passed and each one is looked
      // up. The other members of the answer stay as they are.
      FilterList(changes["Changes"], caller, nullptr);
    }

    void StudyReach::FilterLabels(Json::Value& labels, const Caller& caller)
    {
      if (!labels.isArray() || caller.ReachesEverything())
      {
        return;
      }
      // Gathers the labels the caller may see. Where the caller is tied to given studies, this is
      // the union of their labels, cut down to the authorized ones: a study with labels A and B
      // and a caller authorized for B and C give B.
      std::set<std::string> allowed;
      if (!caller.everyStudy)
      {
        for (const std::string& study : caller.studyIds)
        {
          std::vector<std::string> own;
          try
          {
            archive_.GetLabels(own, study);
          }
          catch (const MorvaneException&)
          {
            continue;  // deleted since the token was issued
          }
          for (const std::string& label : own)
          {
            if (caller.everyLabel ||
                std::find(caller.authorizedLabels.begin(), caller.authorizedLabels.end(), label) !=
                  caller.authorizedLabels.end())
            {
              allowed.insert(label);
            }
          }
        }
      }
      else
      {
        // With every study open, the authorized labels are taken directly and no study is read.
        allowed.insert(caller.authorizedLabels.begin(), caller.authorizedLabels.end());
      }
      Json::Value kept = Json::arrayValue;
      for (const Json::Value& label : labels)
      {
        if (allowed.count(label.asString()))
        {
          kept.append(label);
        }
      }
      labels = kept;
    }
  }
}
