/*
 * Turns a find request into one SQL statement and runs it, and looks resources up by an exact tag
 * value. Find joins the ancestors a request needs, then appends one condition per constraint, the
 * label test, the scope test and the page limits. SQL text and the binding list grow side by side,
 * so a fragment and its bindings must be added in the same order. Constraints that are not plain
 * equality call back from SQLite into MatchFunction, which must already be registered on the
 * connection.
 */
#include "Archive/ArchiveIndex.h"

#include "Archive/TagMatcher.h"
#include "MorvaneException.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

// The index's queries: tools/find, assembled from fixed fragments, and the lookups by value.
namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // lumora_match(keyword, constraint, value): the compiled matcher of the constraint is
      // kept by SQLite for as long as the argument stays the same, that is for the whole query.
      void MatchFunction(sqlite3_context* context, int, sqlite3_value** arguments)
      {
        // The cache slot belongs to argument 1, the constraint text. It is null on the first row,
        // or whenever SQLite has discarded it.
        TagMatcher* matcher = static_cast<TagMatcher*>(sqlite3_get_auxdata(context, 1));
        if (matcher == nullptr)
        {
          const char* keyword = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
          const char* constraint = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
          // A NULL argument arrives as a null pointer, which std::string must not be built from,
          // so it becomes an empty string.
          matcher = new TagMatcher(keyword ? keyword : "", constraint ? constraint : "");
          sqlite3_set_auxdata(context, 1, matcher,
                              [](void* p) { delete static_cast<TagMatcher*>(p); });
          // The call above hands ownership to SQLite, which may run the deleter before returning.
          // The pointer therefore has to be read back instead of reused.
          matcher = static_cast<TagMatcher*>(sqlite3_get_auxdata(context, 1));
          if (matcher == nullptr)
          {
            // SQLite may drop the auxiliary data at once; match without caching then.
            const char* value = reinterpret_cast<const char*>(sqlite3_value_text(arguments[2]));
            TagMatcher once(keyword ? keyword : "", constraint ? constraint : "");
            sqlite3_result_int(context, once.Matches(value ? value : "") ? 1 : 0);
            return;
          }
        }
        const char* value = reinterpret_cast<const char*>(sqlite3_value_text(arguments[2]));
        // The size is asked for after the text, because the conversion to text can change the byte
        // count. Passing it on keeps a value with embedded zero bytes whole.
        const int size = sqlite3_value_bytes(arguments[2]);
        sqlite3_result_int(
          context,
          matcher->Matches(value ? std::string(value, static_cast<size_t>(size)) : "") ? 1 : 0);
      }

      // One value for one "?" of the statement; its place in the vector is its parameter position.
      // isText selects which of text and number is bound, and the other is ignored.
      struct Binding
      {
        bool isText;
        std::string text;
        int64_t number;
      };

      // Name of the row `depth` levels above the queried one: 0 gives "r", 2 gives "a2". Find
      // declares these aliases in its joins, so a depth beyond deepestAncestor would name a table
      // the statement lacks.
      std::string Alias(int depth)
      {
        return depth == 0 ? "r" : "a" + std::to_string(depth);
      }

      // A count of 3 gives "?, ?, ?". Zero gives an empty text, so StudyInScope handles empty
      // lists before calling.
      std::string Placeholders(size_t count)
      {
        std::string result;
        for (size_t i = 0; i < count; i++)
        {
          result += (i == 0 ? "?" : ", ?");
        }
        return result;
      }

      bool IsRestricted(const FindScope& scope)
      {
        return !scope.everyLabel || !scope.everyStudy;
      }

      // Whether the study row `study` is in the scope; an empty list reaches nothing.
      std::string StudyInScope(const std::string& study, std::vector<Binding>& bindings,
                               const FindScope& scope)
      {
        // Starting from a true term lets both tests below be appended with AND, whichever of them
        // apply.
        std::string condition = "1";
        if (!scope.everyLabel)
        {
          // An empty list yields a false term without placeholders, and the loop below then pushes
          // nothing, so placeholders and bindings still agree in number.
          condition += scope.anyOfLabels.empty()
                         ? " AND 0"
                         : " AND EXISTS (SELECT 1 FROM Labels sl WHERE sl.internalId = " + study +
                             ".internalId AND sl.label IN (" +
                             Placeholders(scope.anyOfLabels.size()) + "))";
          for (const std::string& label : scope.anyOfLabels)
          {
            bindings.push_back({true, label, 0});
          }
        }
        if (!scope.everyStudy)
        {
          condition += scope.studyIds.empty() ? " AND 0"
                                              : " AND " + study + ".publicId IN (" +
                                                  Placeholders(scope.studyIds.size()) + ")";
          for (const std::string& id : scope.studyIds)
          {
            bindings.push_back({true, id, 0});
          }
        }
        return condition;
      }

      // Studies and below: the study row (joined by the caller) is in the scope. A patient: none
      // of its studies is outside it, and it has one.
      void AddScopeCondition(std::string& sql, std::vector<Binding>& bindings,
                             const FindScope& scope, int queryLevel)
      {
        // For an instance query the difference is 2, hence alias "a2", the row reached through the
        // series.
        if (queryLevel >= ResourceLevel_Study)
        {
          sql += " AND " + StudyInScope(Alias(queryLevel - ResourceLevel_Study), bindings, scope);
        }
        else
        {
          // The first EXISTS is needed because NOT EXISTS alone also holds for a patient without
          // studies.
          sql +=
            " AND EXISTS (SELECT 1 FROM Resources sc WHERE sc.parentId = r.internalId)"
            " AND NOT EXISTS (SELECT 1 FROM Resources sc WHERE sc.parentId = r.internalId AND NOT "
            "(" +
            StudyInScope("sc", bindings, scope) + "))";
        }
      }
    }

    void ArchiveIndex::RegisterMatchFunction()
    {
      // The three declared arguments match the three that MatchFunction reads. Preparing a
      // statement that names the function fails on a connection where this has not run.
      if (sqlite3_create_function_v2(db_.GetHandle(), "lumora_match", 3,
                                     SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, MatchFunction,
                                     nullptr, nullptr, nullptr) != SQLITE_OK)
      {
        throw MorvaneException(ErrorCode_SQLiteCannotRegisterFunction, "lumora_match");
      }
    }

    // Fills target with one page of public identifiers. Constraints, labels and scope are all
    // combined with AND, so each one added can only narrow the result.
    void ArchiveIndex::Find(std::vector<std::string>& target, const FindRequest& request)
    {
      // The SQL text is assembled from fixed fragments only; every value is a bound parameter.
      std::vector<Binding> bindings;
      const int queryLevel = static_cast<int>(request.level);

      int deepestAncestor = 0;
      for (const FindConstraint& constraint : request.constraints)
      {
        // A constraint on a lower level gives a negative difference and leaves the maximum alone.
        // A series query with a patient constraint gives 2, so the study and the patient get
        // joined.
        deepestAncestor =
          std::max(deepestAncestor, queryLevel - static_cast<int>(constraint.tagLevel));
      }
      // Labels and scope are tested on the study row, which series and instances reach only
      // through joins. A study query has it as "r", and a patient query uses subqueries instead.
      if ((!request.labels.empty() || IsRestricted(request.scope)) &&
          queryLevel > ResourceLevel_Study)
      {
        deepestAncestor =
          std::max(deepestAncestor, queryLevel - static_cast<int>(ResourceLevel_Study));
      }

      std::string sql = "SELECT r.publicId FROM Resources r";
      for (int depth = 1; depth <= deepestAncestor; depth++)
      {
        // Each step joins the parent of the previous alias: a1 is the parent of r, a2 the parent
        // of a1. As inner joins on a single parent, they add no duplicate rows.
        sql += " JOIN Resources " + Alias(depth) + " ON " + Alias(depth) +
               ".internalId = " + Alias(depth - 1) + ".parentId";
      }
      sql += " WHERE r.level = ?";
      bindings.push_back({false, "", queryLevel});

      for (const FindConstraint& constraint : request.constraints)
      {
        // This matcher only tells whether the constraint is a plain value. If so, SQL compares
        // with "=" and `exact`; otherwise lumora_match tests the stored values row by row.
        TagMatcher matcher(constraint.keyword, constraint.value);
        std::string exact;
        const bool isExact = matcher.IsExactValue(exact);
        const std::string valueTest = isExact ? "t.value = ?" : "lumora_match(?, ?, t.value)";
        const int depth = queryLevel - static_cast<int>(constraint.tagLevel);

        if (depth >= 0)
        {
          // "+t.name" keeps the (internalId, name) key in use rather than the index by name.
          sql += " AND EXISTS (SELECT 1 FROM MainDicomTags t WHERE t.internalId = " + Alias(depth) +
                 ".internalId AND +t.name = ? AND " + valueTest + ")";
        }
        else
        {
          // A tag of a lower level: some descendant must match.
          sql += " AND EXISTS (SELECT 1 FROM Resources c1";
          // From study to instance, depth is -2: c1 is a series, and one pass adds c2, its
          // instances. At -1 the loop does not run and the tags are joined to c1. CROSS JOIN keeps
          // SQLite from reordering the tables, so the walk starts at the children of r.
          for (int level = 2; level <= -depth; level++)
          {
            sql += " CROSS JOIN Resources c" + std::to_string(level) + " ON c" +
                   std::to_string(level) + ".parentId = c" + std::to_string(level - 1) +
                   ".internalId";
          }
          sql += " CROSS JOIN MainDicomTags t ON t.internalId = c" + std::to_string(-depth) +
                 ".internalId WHERE c1.parentId = r.internalId AND t.name = ? AND " + valueTest +
                 ")";
        }
        // The keyword fills "t.name = ?" first. The exact test then takes one more value, while
        // lumora_match takes two, the keyword again and the raw constraint.
        bindings.push_back({true, constraint.keyword, 0});
        if (isExact)
        {
          bindings.push_back({true, exact, 0});
        }
        else
        {
          bindings.push_back({true, constraint.keyword, 0});
          bindings.push_back({true, constraint.value, 0});
        }
      }

      if (!request.labels.empty())
      {
        std::string owner;
        std::string prefix;
        std::string suffix;
        if (queryLevel >= ResourceLevel_Study)
        {
          owner = Alias(queryLevel - ResourceLevel_Study);
        }
        else
        {
          // For a patient, the label test is wrapped so that it applies to one study at a time.
          // With "All", a single study must carry all the labels; with "None", it is enough that
          // one study carries none of them.
          owner = "s";
          prefix = " EXISTS (SELECT 1 FROM Resources s WHERE s.parentId = r.internalId AND";
          suffix = ")";
        }

        std::string placeholders;
        for (size_t i = 0; i < request.labels.size(); i++)
        {
          placeholders += (i == 0 ? "?" : ", ?");
        }

        sql += " AND" + prefix;
        if (request.labelsConstraint == LabelsConstraint_All)
        {
          // One EXISTS per label, since a Labels row holds a single label and no row could equal
          // two of them.
          for (size_t i = 0; i < request.labels.size(); i++)
          {
            sql += std::string(i == 0 ? "" : " AND") +
                   " EXISTS (SELECT 1 FROM Labels l WHERE l.internalId = " + owner +
                   ".internalId AND l.label = ?)";
          }
        }
        else
        {
          sql += std::string(request.labelsConstraint == LabelsConstraint_None ? " NOT" : "") +
                 " EXISTS (SELECT 1 FROM Labels l WHERE l.internalId = " + owner +
                 ".internalId AND l.label IN (" + placeholders + "))";
        }
        sql += suffix;
        // Both forms above have one placeholder per label in request order, so this loop serves
        // either.
        for (const std::string& label : request.labels)
        {
          bindings.push_back({true, label, 0});
        }
      }

      if (IsRestricted(request.scope))
      {
        AddScopeCondition(sql, bindings, request.scope, queryLevel);
      }

      // The order by internalId keeps pages consistent: since 20 and limit 10 return the 21st to
      // 30th matches.
      sql += " ORDER BY r.internalId LIMIT ? OFFSET ?";
      bindings.push_back(
        {false, "", request.limit == 0 ? -1 : static_cast<int64_t>(request.limit)});
      bindings.push_back({false, "", static_cast<int64_t>(request.since)});

      std::unique_ptr<SQLiteStatement> statement = db_.PrepareUncached(sql);
      // SQLite numbers parameters from 1, hence i + 1.
      for (size_t i = 0; i < bindings.size(); i++)
      {
        if (bindings[i].isText)
        {
          statement->Bind(static_cast<int>(i + 1), bindings[i].text);
        }
        else
        {
          statement->Bind(static_cast<int>(i + 1), bindings[i].number);
        }
      }

      target.clear();
      while (statement->Step())
      {
        target.push_back(statement->ColumnText(0));
      }
    }

    // Queries the four levels in turn, so patients come first and instances last, and a value used
    // at several levels returns a row for each.
    void ArchiveIndex::Lookup(std::vector<ResourceRow>& target, const std::string& value)
    {
      target.clear();
      const struct
      {
        ResourceLevel level;
        const char* keyword;
      } identifiers[] = {
        {ResourceLevel_Patient, "PatientID"},
        {ResourceLevel_Study, "StudyInstanceUID"},
        {ResourceLevel_Series, "SeriesInstanceUID"},
        {ResourceLevel_Instance, "SOPInstanceUID"},
      };
      for (const auto& identifier : identifiers)
      {
        // LookupByTag clears its target, so each level needs its own vector before being appended.
        std::vector<ResourceRow> rows;
        LookupByTag(rows, identifier.level, identifier.keyword, value);
        target.insert(target.end(), rows.begin(), rows.end());
      }
    }

    // Compares the value literally, without the wildcard handling of Find. No match leaves target
    // empty.
    void ArchiveIndex::LookupByTag(std::vector<ResourceRow>& target, ResourceLevel level,
                                   const std::string& keyword, const std::string& value)
    {
      target.clear();
      // ReadResourceRow reads columns by position, so this list must keep the order of
      // kResourceColumns. IFNULL turns the missing parent of a patient into 0.
      SQLiteStatement& statement = db_.Prepare(
        "SELECT r.internalId, r.publicId, r.level, IFNULL(r.parentId, 0), r.lastUpdate FROM "
        "MainDicomTags t "
        "JOIN Resources r ON r.internalId = t.internalId WHERE t.name = ? AND t.value = ? AND "
        "r.level = ? ORDER BY r.internalId");
      statement.Bind(1, keyword).Bind(2, value).Bind(3, static_cast<int64_t>(level));
      while (statement.Step())
      {
        ResourceRow row;
        ReadResourceRow(row, statement);
        target.push_back(row);
      }
    }
  }
}
