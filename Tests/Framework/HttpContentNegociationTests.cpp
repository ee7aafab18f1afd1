/*
 * Feeds Accept texts to HttpContentNegociation and checks which registered handler is called and
 * with which parameters. The handlers of a test append to one shared vector, so it shows both the
 * choice and the order of calls. Negotiate wraps a whole round: it registers two handlers, applies
 * one header and returns the recorded call.
 */
#include "HttpContentNegociation.h"

#include "ExpectThrows.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

using namespace Morvane;

namespace
{
  class RecordingHandler : public HttpContentNegociation::IHandler
  {
  public:
    std::string name_;
    // Refers to the vector of the test, which must outlive the handler.
    std::vector<std::string>& calls_;
    HttpContentNegociation::Dictionary parameters_;

    RecordingHandler(const std::string& name, std::vector<std::string>& calls) :
      name_(name),
      calls_(calls)
    {
    }

    // The list of calls grows, while the parameters are those of the latest call.
    void ProcessMatch(const std::string& type, const std::string& subtype,
                      const HttpContentNegociation::Dictionary& parameters) override
    {
      calls_.push_back(name_ + ":" + type + "/" + subtype);
      parameters_ = parameters;
    }
  };

  // text/html registered first, then application/json; returns which was called, or "".
  std::string Negotiate(const std::string& accept,
                        HttpContentNegociation::Dictionary* parameters = nullptr)
  {
    std::vector<std::string> calls;
    RecordingHandler html("html", calls), json("json", calls);
    HttpContentNegociation negotiation;
    negotiation.Register("text/html", html);
    // The blanks are there to be stripped: the handler must still be matched and reported as
    // application/json.
    negotiation.Register(" application / json ", json);
    const bool chosen = negotiation.Apply(accept);
    // The result of Apply has to agree with what happened: one call when it is true, none when it
    // is false.
    EXPECT_EQ(chosen ? 1u : 0u, calls.size()) << accept;
    // The first letter of the record, "h" or "j", tells whose parameters to hand out; without a
    // call the caller gets an empty dictionary.
    if (parameters != nullptr)
    {
      *parameters = (calls.empty() ? HttpContentNegociation::Dictionary()
                                   : (calls[0][0] == 'h' ? html.parameters_ : json.parameters_));
    }
    return calls.empty() ? "" : calls[0];
  }
}

TEST(HttpContentNegociation, ChoosesBySpecificityThenQuality)
{
  const struct
  {
    const char* accept;
    const char* chosen;
    const char* proves;
  } cases[] = {
    {"application/json;q=0.2, text/html;q=0.9", "html:text/html", "the higher quality"},
    {"*/*;q=1, application/json;q=0.1", "json:application/json", "the level before the quality"},
    {"*/*", "html:text/html", "on a tie the first registered"},
    {"application/json, text/html", "json:application/json", "on a tie the earlier entry"},
    {"application/*;q=0.5, text/html;q=0.1", "html:text/html", "a full type beats a wildcard"},
    {"text/*;q=0.3, */*;q=0.9", "html:text/html", "type/* beats */*"},
    {"application/*", "json:application/json", "type/* matches the handler of that type"},
    {"image/png, text/plain", "", "nothing registered matches"},
    {"*/html", "", "a wildcard type with a subtype matches nothing"},
    {"text, json", "", "entries without / are skipped"},
    {"text, application/json", "json:application/json", "a skipped entry does not stop"},
    {"", "", "an empty header"},
    {"Text/HTML", "", "types are compared exactly"},
    {" text / html ; q = 0 ", "html:text/html", "blanks around every part, a quality of 0"},
    {"text/html;q=0.5, text/html;q=0.8, application/json;q=0.6", "html:text/html",
     "the best of several entries for one handler"},
  };
  for (const auto& test : cases)
  {
    EXPECT_EQ(test.chosen, Negotiate(test.accept)) << test.proves << ": " << test.accept;
  }
}

TEST(HttpContentNegociation, GivesTheWinningEntrysParameters)
{
  HttpContentNegociation::Dictionary parameters;
  // application/json wins with 0.5 against 0.1. Its q stays among the parameters as text, and
  // flag, which has no =, gets an empty value.
  EXPECT_EQ("json:application/json",
            Negotiate("text/html;q=0.1, application/json; q=0.5; charset=\"utf-8\"; flag; "
                      "level=1; level=2; quote=\"",
                      &parameters));
  EXPECT_EQ((HttpContentNegociation::Dictionary{
              {"q", "0.5"}, {"charset", "utf-8"}, {"flag", ""}, {"level", "2"}, {"quote", "\""}}),
            parameters)
    << "quotes removed only from both ends of two or more characters, a later name wins";
}

TEST(HttpContentNegociation, TakesTheAcceptHeaderOrEverything)
{
  std::vector<std::string> calls;
  RecordingHandler json("json", calls), html("html", calls);
  HttpContentNegociation negotiation;
  negotiation.Register("application/json", json);
  negotiation.Register("text/html", html);
  EXPECT_TRUE(negotiation.Apply(HttpContentNegociation::Dictionary{{"accept", "text/html"}}));
  EXPECT_TRUE(negotiation.Apply(HttpContentNegociation::Dictionary{{"Accept", "text/html"}}));
  EXPECT_EQ((std::vector<std::string>{"html:text/html", "json:application/json"}), calls)
    << "without a lower-case accept header, */* chooses the first registered";
}

TEST(HttpContentNegociation, RefusesBadRegistrationsAndQualities)
{
  std::vector<std::string> calls;
  RecordingHandler handler("h", calls);
  HttpContentNegociation negotiation;
  // The last text shows that blanks are stripped before the test for a wildcard.
  for (const char* mime : {"*/*", "text/*", "*/html", "texthtml", " * /json"})
  {
    ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { negotiation.Register(mime, handler); });
  }

  // "0.5x" begins with a valid number and must still fail, so the whole text has to be read. "nan"
  // is neither below 0 nor above 1, so a test for being outside the limits would miss it.
  for (const char* quality : {"1.5", "-0.1", "high", "", "nan", "0.5x"})
  {
    // A new capture for each quality keeps the count of errors at one.
    LogCapture log;
    ExpectMorvaneError(
      ErrorCode_BadRequest,
      std::string("Quality parameter out of range in a HTTP request (must be between 0 and 1): ") +
        quality,
      [&] { Negotiate(std::string("text/html;q=") + quality); });
    EXPECT_EQ(1u, log.Errors().size()) << "logged: " << quality;
  }
  EXPECT_EQ("", Negotiate("image/png;q=7")) << "the quality of an entry no handler takes is unread";
}
