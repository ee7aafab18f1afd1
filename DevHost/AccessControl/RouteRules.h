#pragma once

#include "Rest/RestRequest.h"

#include <boost/regex.hpp>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // Where the resources a request acts on are named.
    enum ResourceSource
    {
      ResourceSource_None,
      ResourceSource_Path,           // groups: plural level, identifier
      ResourceSource_PathStudy,      // group: a study's identifier
      ResourceSource_PathInstance,   // group: an instance's identifier
      ResourceSource_BodyResources,  // "Resources": identifiers, or records with "ID"
      ResourceSource_PathStudyAndBodyResources,
      ResourceSource_BodyParent,      // "Parent": a study's identifier
      ResourceSource_QueryResources,  // "resources": identifiers joined with ","
      ResourceSource_WholeArchive     // anything in the archive: only a caller reaching every study
    };

    // What is narrowed in the answer for a caller who reaches only some studies.
    enum AnswerNarrowing
    {
      AnswerNarrowing_None,
      AnswerNarrowing_List,    // a list of identifiers or records of the path's level
      AnswerNarrowing_Lookup,  // records of any level
      AnswerNarrowing_Changes,
      AnswerNarrowing_Labels,
      AnswerNarrowing_Find  // the find itself is narrowed
    };

    // One rule: a method ("*" for any) and an expression matched against the whole path; the
    // permission asked (alternatives joined with "|", "" for any known caller); where the
    // resources are named; what is narrowed. `selfChecked` routes check their caller themselves.
    struct RouteRule
    {
      const char* methods;
      const char* path;
      const char* permission;
      ResourceSource source;
      AnswerNarrowing narrowing;
      bool selfChecked;
    };

    // The rules of the host's routes, walked in order: the first that matches decides.
    class RouteRules
    {
    public:
      RouteRules();

      // Never fails: the last rule matches every request. Fills the request's groups.
      const RouteRule& Find(std::vector<std::string>& groups, const RestRequest& request) const;

    private:
      struct Compiled
      {
        const RouteRule* rule;
        boost::regex expression;
      };
      std::vector<Compiled> rules_;
    };
  }
}
