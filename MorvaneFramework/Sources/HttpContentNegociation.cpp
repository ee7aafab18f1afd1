#include "HttpContentNegociation.h"

#include "MorvaneException.h"
#include "Toolbox.h"

#include <boost/lexical_cast.hpp>

namespace Morvane
{
  namespace
  {
    // Splits at the first "/", both halves blank-stripped; false without "/".
    bool SplitMimeType(std::string& type, std::string& subtype, const std::string& mime)
    {
      const size_t slash = mime.find('/');
      if (slash == std::string::npos)
      {
        return false;
      }
      type = Toolbox::StripSpaces(mime.substr(0, slash));
      subtype = Toolbox::StripSpaces(mime.substr(slash + 1));
      return true;
    }

    void RemoveQuotes(std::string& value)
    {
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      {
        value = value.substr(1, value.size() - 2);
      }
    }

    void ParseParameters(HttpContentNegociation::Dictionary& parameters,
                         const std::vector<std::string>& items)
    {
      for (size_t i = 1; i < items.size(); i++)
      {
        const size_t equal = items[i].find('=');
        if (equal == std::string::npos)
        {
          parameters[Toolbox::StripSpaces(items[i])] = "";
        }
        else
        {
          std::string value = Toolbox::StripSpaces(items[i].substr(equal + 1));
          RemoveQuotes(value);
          parameters[Toolbox::StripSpaces(items[i].substr(0, equal))] = value;
        }
      }
    }

    float GetQuality(const HttpContentNegociation::Dictionary& parameters)
    {
      const HttpContentNegociation::Dictionary::const_iterator q = parameters.find("q");
      if (q == parameters.end())
      {
        return 1.0f;
      }
      float quality = -1.0f;
      try
      {
        quality = boost::lexical_cast<float>(q->second);
      }
      catch (boost::bad_lexical_cast&)
      {
      }
      // Written so that a NaN is refused too.
      if (!(quality >= 0.0f && quality <= 1.0f))
      {
        throw MorvaneException(
          ErrorCode_BadRequest,
          "Quality parameter out of range in a HTTP request (must be between 0 and 1): " +
            q->second);
      }
      return quality;
    }
  }

  HttpContentNegociation::Handler::Handler(const std::string& type, const std::string& subtype,
                                           IHandler& handler) :
    type_(type),
    subtype_(subtype),
    handler_(handler)
  {
  }

  bool HttpContentNegociation::Handler::IsMatch(const std::string& type,
                                                const std::string& subtype) const
  {
    if (type == "*" && subtype == "*")
    {
      return true;
    }
    if (subtype == "*")
    {
      return type == type_;
    }
    return type == type_ && subtype == subtype_;
  }

  HttpContentNegociation::Reference::Reference(const Handler& handler, const std::string& type,
                                               const std::string& subtype,
                                               const Dictionary& parameters) :
    handler_(handler),
    level_(type == "*" && subtype == "*" ? 0 : (subtype == "*" ? 1 : 2)),
    quality_(GetQuality(parameters)),
    parameters_(parameters)
  {
  }

  bool HttpContentNegociation::Reference::IsBetterThan(const Reference& other) const
  {
    return level_ > other.level_ || (level_ == other.level_ && quality_ > other.quality_);
  }

  void HttpContentNegociation::Reference::Call() const
  {
    handler_.handler_.ProcessMatch(handler_.type_, handler_.subtype_, parameters_);
  }

  void HttpContentNegociation::Register(const std::string& mime, IHandler& handler)
  {
    std::string type, subtype;
    if (!SplitMimeType(type, subtype, mime) || type == "*" || subtype == "*")
    {
      throw MorvaneException(ErrorCode_ParameterOutOfRange);
    }
    handlers_.emplace_back(type, subtype, handler);
  }

  bool HttpContentNegociation::Apply(const Dictionary& headers)
  {
    const Dictionary::const_iterator accept = headers.find("accept");
    return Apply(accept == headers.end() ? std::string("*/*") : accept->second);
  }

  bool HttpContentNegociation::Apply(const std::string& accept)
  {
    std::unique_ptr<Reference> best;

    std::vector<std::string> entries;
    Toolbox::TokenizeString(entries, accept, ',');
    for (const std::string& entry : entries)
    {
      std::vector<std::string> items;
      Toolbox::TokenizeString(items, entry, ';');

      std::string type, subtype;
      if (!SplitMimeType(type, subtype, items[0]))
      {
        continue;
      }
      Dictionary parameters;
      ParseParameters(parameters, items);

      for (const Handler& handler : handlers_)
      {
        if (handler.IsMatch(type, subtype))
        {
          std::unique_ptr<Reference> candidate(new Reference(handler, type, subtype, parameters));
          if (best == nullptr || candidate->IsBetterThan(*best))
          {
            best = std::move(candidate);
          }
        }
      }
    }

    if (best == nullptr)
    {
      return false;
    }
    best->Call();
    return true;
  }
}
