// The framework's routing tree among 500 routes beside a linear scan of the same patterns, each
// URI matched against one pattern after the other until the first that accepts it. Prints both
// figures (nanoseconds per lookup) and their ratio.

#include "RestApiHierarchy.h"
#include "Toolbox.h"

#include <chrono>
#include <stdio.h>
#include <string>
#include <vector>

namespace
{
  // Should be a multiple of 5: Patterns adds five routes at a time and checks the limit only
  // between resources, so 501 would give 505.
  const size_t kRoutes = 500;
  const size_t kRounds = 200;

  // 100 resources, each with five routes: the collection, one item, a sub-collection of the
  // item, one of its members and a catch-all tail.
  std::vector<std::string> Patterns()
  {
    std::vector<std::string> patterns;
    for (size_t i = 0; patterns.size() < kRoutes; i++)
    {
      const std::string base = "/resource" + std::to_string(i);
      patterns.push_back(base);
      patterns.push_back(base + "/{id}");
      patterns.push_back(base + "/{id}/children");
      patterns.push_back(base + "/{id}/children/{child}");
      patterns.push_back(base + "/{id}/tools/*");
    }
    return patterns;
  }

  // One URI per route, with concrete values in place of the wildcards.
  std::vector<std::vector<std::string>> Uris(const std::vector<std::string>& patterns)
  {
    std::vector<std::vector<std::string>> uris;
    for (const std::string& pattern : patterns)
    {
      std::string uri;
      std::vector<std::string> components;
      Morvane::Toolbox::SplitUriComponents(components, pattern);
      for (std::string& component : components)
      {
        if (component == "*")
        {
          component = "a/b";
        }
        else if (component.front() == '{')
        {
          // The length of the URI built so far makes the value: after /resource0, 10 characters
          // long, it is 1.2.840.10008.10.
          component = "1.2.840.10008." + std::to_string(uri.size());
        }
        uri += "/" + component;
      }
      std::vector<std::string> split;
      Morvane::Toolbox::SplitUriComponents(split, uri.empty() ? "/" : uri);
      uris.push_back(split);
    }
    return uris;
  }

  // Adds 1 for the match, plus its arguments and trailing components. A tools route with one id
  // and the tail a, b thus counts 1 + 1 + 2 = 4.
  class FirstMatch : public Morvane::RestApiHierarchy::IVisitor
  {
  public:
    size_t found = 0;

    bool Visit(const Morvane::RestApiHierarchy::Resource&, const std::vector<std::string>&, bool,
               const std::map<std::string, std::string>& arguments,
               const std::vector<std::string>& trailing) override
    {
      found += 1 + arguments.size() + trailing.size();
      return true;
    }
  };

  template <typename Lookup>
  double NanosecondsPerLookup(const std::vector<std::vector<std::string>>& uris, Lookup lookup)
  {
    const auto start = std::chrono::steady_clock::now();
    for (size_t round = 0; round < kRounds; round++)
    {
      for (const std::vector<std::string>& uri : uris)
      {
        lookup(uri);
      }
    }
    const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start;
    // With 200 rounds of 500 URIs the divisor is 100000, so 5 ms in total gives 50 ns.
    return elapsed.count() / static_cast<double>(kRounds * uris.size());
  }
}

int main()
{
  const std::vector<std::string> patterns = Patterns();
  const std::vector<std::vector<std::string>> uris = Uris(patterns);

  Morvane::RestApiHierarchy tree;
  std::vector<Morvane::RestApiPath> paths;
  for (const std::string& pattern : patterns)
  {
    // The handler stays empty because FirstMatch counts matches without calling it.
    tree.Register(pattern,
                  std::function<void(Morvane::RestApiGetCall&)>([](Morvane::RestApiGetCall&) {}));
    paths.emplace_back(pattern);
  }

  FirstMatch treeMatches;
  const double treeFigure = NanosecondsPerLookup(
    uris, [&](const std::vector<std::string>& uri) { tree.LookupResource(uri, treeMatches); });

  size_t scanMatches = 0;
  const double scanFigure = NanosecondsPerLookup(uris, [&](const std::vector<std::string>& uri) {
    // New for each URI, so captures from one lookup do not enter the next count.
    std::map<std::string, std::string> arguments;
    std::vector<std::string> trailing;
    for (const Morvane::RestApiPath& path : paths)
    {
      if (path.Match(arguments, trailing, uri))
      {
        scanMatches += 1 + arguments.size() + trailing.size();
        // If a URI fits its own pattern only, the first route needs 1 comparison and the last one
        // 500, about 250 on average.
        break;
      }
    }
  });

  // The scan adds up the same quantity as FirstMatch, so unequal sums mean that the two figures
  // compare different work. If each URI finds its own route, a resource gives 1 + 2 + 2 + 3 + 4 =
  // 12, and 200 rounds over 100 resources give 240000.
  if (treeMatches.found != scanMatches)
  {
    fprintf(stderr, "the tree and the scan found different matches (%zu, %zu)\n", treeMatches.found,
            scanMatches);
    return 1;
  }

  printf(
    "Routing among %zu routes: tree %.0f ns per lookup, linear scan %.0f ns per lookup, "
    "ratio tree/scan %.3f\n",
    patterns.size(), treeFigure, scanFigure, treeFigure / scanFigure);
  return 0;
}
