#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Morvane
{
  // Chooses, from an HTTP Accept header, which of the registered media types to answer with and
  // calls the handler of that type. The handlers are referenced, not owned: they must outlive
  // this object. Not thread-safe; build one per request.
  class HttpContentNegociation
  {
  public:
    typedef std::map<std::string, std::string> Dictionary;

    class IHandler
    {
    public:
      virtual ~IHandler() {}

      // Called with the handler's own registered type and subtype, and the parameters of the
      // Accept entry that chose it.
      virtual void ProcessMatch(const std::string& type, const std::string& subtype,
                                const Dictionary& parameters) = 0;
    };

  private:
    struct Handler
    {
      std::string type_;
      std::string subtype_;
      IHandler& handler_;

      Handler(const std::string& type, const std::string& subtype, IHandler& handler);

      // Whether the Accept entry's media range covers this handler's type.
      bool IsMatch(const std::string& type, const std::string& subtype) const;
    };

    // A candidate: the more specific media range wins, then the higher quality.
    class Reference
    {
    private:
      const Handler& handler_;
      unsigned int level_;
      float quality_;
      Dictionary parameters_;

    public:
      Reference(const Handler& handler, const std::string& type, const std::string& subtype,
                const Dictionary& parameters);

      bool IsBetterThan(const Reference& other) const;

      void Call() const;
    };

    std::vector<Handler> handlers_;

  public:
    // "type/subtype"; no "/", or a "*" for either half, throws ErrorCode_ParameterOutOfRange.
    void Register(const std::string& mime, IHandler& handler);

    // The "accept" header (lower-case key), "*/*" when there is none.
    bool Apply(const Dictionary& headers);

    // True when a handler was chosen and called. An entry whose "q" is not a number between 0
    // and 1 throws ErrorCode_BadRequest, once it is a candidate for a registered handler.
    bool Apply(const std::string& accept);
  };
}
