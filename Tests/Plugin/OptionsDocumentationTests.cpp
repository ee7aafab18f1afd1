// The administrator's guide lists every option of the default configuration document with its
// type and default. These tests keep the two in step.

#include "PluginTestSupport.h"

#include <EmbeddedResources.h>

#include <boost/algorithm/string/trim.hpp>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace LumoraTesting;

namespace
{
  struct OptionRow
  {
    std::string type;
    std::string defaultText;  // JSON text, or "not set"
  };

  // Reads in binary mode so that the text can be compared byte for byte. A file that cannot be
  // opened gives an empty string, not an error.
  std::string ReadTextFile(const std::string& path)
  {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
  }

  // Removes one enclosing pair of backticks after trimming. The size check keeps a cell holding a
  // single backtick intact, as it would otherwise count as both ends of a pair.
  std::string StripBackticks(std::string cell)
  {
    boost::algorithm::trim(cell);
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
    {
      return cell.substr(1, cell.size() - 2);
    }
    return cell;
  }

  // The rows of the table under the heading "### Options", keyed by the dotted option path.
  std::map<std::string, OptionRow> ReadOptionTable()
  {
    std::istringstream readme(ReadTextFile(LUMORA_README_PATH));
    std::map<std::string, OptionRow> rows;
    bool inSection = false;
    std::string line;

    while (std::getline(readme, line))
    {
      // Any heading, at any level, ends the section unless it is exactly "### Options".
      if (line.rfind('#', 0) == 0)
      {
        inSection = (line == "### Options");
        continue;
      }
      // Option rows start with a name in backticks, which excludes the table's header and
      // separator rows.
      if (!inSection || line.rfind("| `", 0) != 0)
      {
        continue;
      }

      std::vector<std::string> cells;
      // Without the leading pipe, "| `A` | boolean | `true` | text |" splits into four cells:
      // name, type, default and text. A pipe inside a cell would split it too, so such a default
      // cannot be read.
      std::istringstream row(line.substr(1));
      std::string cell;
      while (std::getline(row, cell, '|'))
      {
        cells.push_back(cell);
      }
      if (cells.size() < 4)
      {
        ADD_FAILURE() << "malformed option row: " << line;
        continue;
      }

      const std::string key = StripBackticks(cells[0]);
      EXPECT_EQ(0u, rows.count(key)) << "listed twice: " << key;
      rows[key] = OptionRow{boost::algorithm::trim_copy(cells[1]), StripBackticks(cells[2])};
    }
    return rows;
  }

  // An unknown type name matches no branch and fails. The array test is a prefix match, so a text
  // such as "array of strings" passes without its elements being checked.
  void ExpectTypeMatches(const std::string& key, const std::string& type, const Json::Value& value)
  {
    bool matches = false;
    if (type == "boolean")
    {
      matches = value.isBool();
    }
    else if (type == "integer")
    {
      matches = value.isInt();
    }
    else if (type == "string")
    {
      matches = value.isString();
    }
    else if (type == "string or null")
    {
      matches = value.isString() || value.isNull();
    }
    else if (type.rfind("array", 0) == 0)
    {
      matches = value.isArray();
    }
    else if (type == "object")
    {
      matches = value.isObject();
    }
    EXPECT_TRUE(matches) << key << " is documented as " << type;
  }

  // Walks the document: an option documented as a whole is compared whole; an object that is
  // not is walked member by member; anything else must be documented.
  void CompareWithTable(const Json::Value& value, const std::string& key,
                        const std::map<std::string, OptionRow>& table, std::set<std::string>& seen)
  {
    auto row = table.find(key);
    if (row != table.end())
    {
      seen.insert(key);
      // A fatal assertion returns from this call only, so the walk goes on with the remaining
      // options.
      ASSERT_NE("not set", row->second.defaultText) << key << " has a default in the document";
      EXPECT_EQ(value, ParseJson(row->second.defaultText)) << key;
      ExpectTypeMatches(key, row->second.type, value);
    }
    else if (value.isObject() && !value.empty())
    {
      for (const std::string& member : value.getMemberNames())
      {
        // The key grows by one name per level: "UiOptions" at the top, then
        // "UiOptions.StudyListEmptyIfNoSearch". The empty key stands for the section itself and
        // adds no leading dot.
        CompareWithTable(value[member], key.empty() ? member : key + "." + member, table, seen);
      }
    }
    else
    {
      // An undocumented empty object also ends here, as it has no members to walk.
      ADD_FAILURE() << "option missing from the administrator's guide: " << key;
    }
  }
}

TEST(OptionsDocumentation, EveryOptionOfTheDefaultsIsListedWithItsDefault)
{
  const std::map<std::string, OptionRow> table = ReadOptionTable();
  // An unreadable guide or a renamed heading gives an empty table, and the test stops here.
  ASSERT_FALSE(table.empty());

  std::set<std::string> seen;
  CompareWithTable(DefaultSettings(), "", table, seen);

  // The opposite direction: a documented option that the walk did not meet must say "not set".
  for (const auto& row : table)
  {
    if (seen.count(row.first) == 0)
    {
      EXPECT_EQ("not set", row.second.defaultText)
        << "listed but not in the default document: " << row.first;
    }
  }
}

TEST(OptionsDocumentation, TheEmbeddedDefaultsAreTheSourceDocument)
{
  // Compares bytes, so a change of line endings alone is enough to fail.
  EXPECT_EQ(ReadTextFile(LUMORA_DEFAULT_CONFIGURATION_PATH),
            ReadEmbeddedFile(Morvane::EmbeddedResources::DEFAULT_CONFIGURATION));

  const Json::Value document =
    ParseJson(ReadEmbeddedFile(Morvane::EmbeddedResources::DEFAULT_CONFIGURATION));
  // DefaultSettings reads only the "Lumora" member, so another top-level member would escape the
  // comparison with the guide.
  EXPECT_EQ(std::vector<std::string>{"Lumora"}, document.getMemberNames());
}
