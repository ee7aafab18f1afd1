#pragma once

#include <boost/regex.hpp>

#include <string>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    // The patterns of the framework's routing tree under which a route's regular expression is
    // filed: "/queries/([^/]+)/answers" gives "/queries/{1}/answers", and
    // "/(patients|studies)/([^/]+)" gives "/patients/{1}" and "/studies/{1}". Every path the
    // expression matches as a whole is reached through one of the patterns, so the tree may
    // narrow the routes to try but never hides one; the expression itself still decides.
    //
    // A level is a fixed name when it is plain text, a set of fixed names when it is a group of
    // plain alternatives, a wildcard (named by its depth) when it is "([^/]+)" or "[^/]+".
    // From the first level of any other form, the pattern ends with the catch-all "*"; an
    // expression that cannot be read level by level at all (no leading "/", an alternative or a
    // modifier outside the levels, an optional "/") is filed under "/*".
    void TranslateRouteExpression(std::vector<std::string>& patterns,
                                  const std::string& expression);

    // A route's regular expression, compiled; one that is not valid throws
    // MorvaneException(ErrorCode_BadParameterType) naming it and saying why.
    boost::regex CompileRouteExpression(const std::string& expression);
  }
}
