// Calling into the extension: route callbacks with a built request record, change callbacks,
// and the capture of what a route answered through the 2000 family of services.

#include "FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/regex.hpp>

namespace FakeHostTesting
{
  // One request in progress; its address is the answer handle given to the callback.
  struct FakeHost::ActiveOutput
  {
    // While the callback runs, CaptureAnswer fills this under mutex_. InvokeCallback sets the
    // result afterwards and returns a copy, because the object itself lives on its stack.
    RouteAnswer answer;
  };


  namespace
  {
    // Null turns into "" here, so a RouteAnswer cannot tell a null text from an empty one. The
    // ServiceCall recorded for the same call keeps that difference.
    std::string NonNull(const char* text)
    {
      return text == nullptr ? "" : text;
    }

    // Parallel arrays of C strings over a list of pairs; the list must outlive the arrays.
    struct CStringPairs
    {
      std::vector<const char*> names;
      std::vector<const char*> values;

      explicit CStringPairs(const HeaderList& pairs)
      {
        for (const auto& pair : pairs)
        {
          names.push_back(pair.first.c_str());
          values.push_back(pair.second.c_str());
        }
      }

      // An empty list gives a null array to go with its count of 0, instead of whatever data()
      // returns for an empty vector.
      const char* const* Names() const { return names.empty() ? nullptr : names.data(); }
      const char* const* Values() const { return values.empty() ? nullptr : values.data(); }
    };
  }


  void FakeHost::CaptureAnswer(int32_t service, const void* params)
  {
    // Called with mutex_ held, after the record was decoded.
    if (params == nullptr || service < MorvanePluginService_AnswerBuffer ||
        service > MorvanePluginService_SetHttpErrorDetails)
    {
      return;
    }

    // Every record of the 2000 family starts with the answer handle.
    MorvanePluginRestOutput* output = *static_cast<MorvanePluginRestOutput* const*>(params);
    // The handle is only compared by address until it is found among the requests in progress. A
    // handle that belongs to none of them is ignored here, though Dispatch still records the call.
    auto active =
      std::find_if(activeOutputs_.begin(), activeOutputs_.end(), [output](ActiveOutput* candidate) {
        return reinterpret_cast<MorvanePluginRestOutput*>(candidate) == output;
      });
    if (active == activeOutputs_.end())
    {
      return;
    }

    RouteAnswer& answer = (*active)->answer;
    switch (service)
    {
      case MorvanePluginService_AnswerBuffer:
      {
        const auto& p = *static_cast<const MorvanePluginAnswerBuffer*>(params);
        // The count grows with each answer while body and MIME type are replaced: answering "a"
        // and then "b" leaves answerCount 2 and body "b".
        answer.answerCount++;
        answer.body.assign(static_cast<const char*>(p.answer),
                           p.answer == nullptr ? 0 : p.answerSize);
        answer.mimeType = NonNull(p.mimeType);
        break;
      }
      case MorvanePluginService_Redirect:
        // A null argument still sets the optional, to "", so a value being present tells the test
        // that the service was called at all.
        answer.redirect =
          NonNull(static_cast<const MorvanePluginOutputPlusArgument*>(params)->argument);
        break;
      case MorvanePluginService_SendMethodNotAllowed:
        answer.allowedMethods =
          NonNull(static_cast<const MorvanePluginOutputPlusArgument*>(params)->argument);
        break;
      case MorvanePluginService_SendHttpStatusCode:
        answer.status = static_cast<const MorvanePluginSendHttpStatusCode*>(params)->status;
        break;
      case MorvanePluginService_SetHttpHeader:
      {
        const auto& p = *static_cast<const MorvanePluginSetHttpHeader*>(params);
        answer.headers.emplace_back(NonNull(p.key), NonNull(p.value));
        break;
      }
      case MorvanePluginService_SetHttpErrorDetails:
      {
        const auto& p = *static_cast<const MorvanePluginSetHttpErrorDetails*>(params);
        answer.errorDetails = NonNull(p.details);
        answer.errorDetailsLog = p.log;
        break;
      }
      default:
        break;
    }
  }


  RouteAnswer FakeHost::InvokeCallback(MorvanePluginRestCallback callback, const std::string& url,
                                       const std::vector<std::string>& groups,
                                       const RouteRequest& request)
  {
    // These pointers, like those in the two header lists below, borrow from the caller's strings.
    // They stay valid for the callback because groups and request outlive this call.
    std::vector<const char*> groupPointers;
    for (const std::string& group : groups)
    {
      groupPointers.push_back(group.c_str());
    }
    CStringPairs headers(request.headers);
    CStringPairs query(request.query);

    MorvanePluginHttpRequest record{};
    record.method = request.method;
    record.groupsCount = static_cast<uint32_t>(groupPointers.size());
    record.groups = groupPointers.empty() ? nullptr : groupPointers.data();
    record.getCount = static_cast<uint32_t>(query.names.size());
    record.getKeys = query.Names();
    record.getValues = query.Values();
    record.body = request.body.empty() ? nullptr : request.body.data();
    record.bodySize = static_cast<uint32_t>(request.body.size());
    record.headersCount = static_cast<uint32_t>(headers.names.size());
    record.headersKeys = headers.Names();
    record.headersValues = headers.Values();

    ActiveOutput active;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The request must be listed before the callback starts, or CaptureAnswer would not
      // recognise the handle and the answer would be lost.
      activeOutputs_.push_back(&active);
    }

    // The lock is not held while the extension runs: it calls back into the services.
    active.answer.result =
      callback(reinterpret_cast<MorvanePluginRestOutput*>(&active), url.c_str(), &record);

    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Searched again by address, since nested or concurrent requests may have shifted the
      // positions. The entry has to go before active leaves scope, or the list would keep a
      // dangling pointer.
      activeOutputs_.erase(std::find(activeOutputs_.begin(), activeOutputs_.end(), &active));
    }
    return active.answer;
  }


  RouteAnswer FakeHost::InvokeRoute(const std::string& url, const RouteRequest& request)
  {
    // Routes() returns a copy, so mutex_ is free when the callback runs. Routes are tried in
    // registration order and the first match wins, even if a later one matches too.
    for (const auto& route : Routes())
    {
      boost::smatch match;
      if (boost::regex_match(url, match, boost::regex(route.first)))
      {
        std::vector<std::string> groups;
        // Group 0 is the whole match and is skipped: "/items/([0-9]+)/(.*)" on "/items/42/raw"
        // passes {"42", "raw"}. A group that took no part in the match is passed as "".
        for (size_t i = 1; i < match.size(); i++)
        {
          groups.push_back(match[static_cast<int>(i)].str());
        }
        return InvokeCallback(route.second, url, groups, request);
      }
    }

    ADD_FAILURE() << "no registered route matches " << url;
    RouteAnswer none;
    none.result = 17;
    return none;
  }


  std::vector<std::pair<std::string, MorvanePluginRestCallback>> FakeHost::Routes() const
  {
    std::lock_guard<std::mutex> lock(mutex_);
    return routes_;
  }


  MorvanePluginErrorCode FakeHost::NotifyChange(MorvanePluginChangeType change,
                                                MorvanePluginResourceType resource,
                                                const char* resourceId)
  {
    // The callbacks run from a copy without the lock, so they can call services, which take mutex_
    // themselves.
    std::vector<MorvanePluginOnChangeCallback> callbacks;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      callbacks = changeCallbacks_;
    }

    // An error does not stop the loop: callbacks returning 0, 5, 3, 0 are all called, and the
    // result is 3.
    MorvanePluginErrorCode result = 0;
    for (MorvanePluginOnChangeCallback callback : callbacks)
    {
      MorvanePluginErrorCode code = callback(change, resource, resourceId);
      if (code != 0)
      {
        result = code;
      }
    }
    return result;
  }
}
