/*
 * Keeps a table of path expressions with the extension callbacks behind them and turns an incoming
 * request into a call on the first route that matches. Dispatch searches the table under a shared
 * lock, copies what it needs, releases the lock and only then calls out; registration and removal
 * take the same mutex exclusively. A plain route goes through CallRoute, and a chunked one through
 * CallChunkedRoute, which either uses CallRoute as well or feeds a per-request reader through
 * ReadInChunks. Both ways end in WithRecord, which builds the C record from the request and turns
 * the returned code into an answer.
 */
#include "Extensions/ExtensionRoutes.h"

#include "Extensions/RestOutput.h"
#include "Rest/RoutePatterns.h"

#include "Logging.h"
#include "MorvaneException.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      // Every method without a case of its own is reported to the extension as GET, so a method
      // added to RestMethod needs a case here to be told apart.
      int32_t ToPluginMethod(RestMethod method)
      {
        switch (method)
        {
          case RestMethod_Post:
            return MorvanePluginHttpMethod_Post;
          case RestMethod_Put:
            return MorvanePluginHttpMethod_Put;
          case RestMethod_Delete:
            return MorvanePluginHttpMethod_Delete;
          default:
            return MorvanePluginHttpMethod_Get;
        }
      }

      // Parallel arrays of C strings over a request's own strings; valid while the request is.
      struct PairArrays
      {
        // keys[i] and values[i] come from the same pair. A name that occurs twice keeps both
        // entries, in the request's order.
        std::vector<const char*> keys;
        std::vector<const char*> values;

        explicit PairArrays(const RestPairs& pairs)
        {
          for (const auto& pair : pairs)
          {
            keys.push_back(pair.first.c_str());
            values.push_back(pair.second.c_str());
          }
        }
      };

      // The body pieces a chunked route's reader receives.
      const size_t kChunkSize = size_t(64) * 1024;

      // Calls the extension with the request record: `call` gets the output and the record.
      // bodyInRecord: false for a chunked route, whose reader gets the body in pieces instead.
      template <typename Call>
      void WithRecord(RestAnswer& answer, const RestRequest& request, bool bodyInRecord, Call call)
      {
        // The arrays built here only point into the request's strings, and the record only points
        // into the arrays. They are locals of this function so that they outlive the call below;
        // an extension must copy whatever it wants to keep after its callback returns.
        std::vector<const char*> groups;
        for (const std::string& group : request.groups)
        {
          groups.push_back(group.c_str());
        }
        PairArrays arguments(request.getArguments);
        PairArrays headers(request.headers);

        MorvanePluginHttpRequest record;
        record.method = ToPluginMethod(request.method);
        record.groupsCount = static_cast<uint32_t>(groups.size());
        // An empty list is passed as a null pointer with a count of 0, here and for the arguments,
        // headers and body below.
        record.groups = groups.empty() ? nullptr : groups.data();
        record.getCount = static_cast<uint32_t>(arguments.keys.size());
        record.getKeys = arguments.keys.empty() ? nullptr : arguments.keys.data();
        record.getValues = arguments.values.empty() ? nullptr : arguments.values.data();
        // An upload the HTTP layer kept in a file reaches an extension as bytes, as any body.
        std::string fileBody;
        if (bodyInRecord && !request.bodyFile.empty())
        {
          std::ifstream stream(request.bodyFile, std::ios::binary);
          fileBody.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        }
        // Binding the result to a const reference keeps a temporary string alive until the
        // function ends, so record.body stays valid during the call. With bodyInRecord false the
        // string is empty, and the record carries a null body of size 0.
        const std::string& body = !bodyInRecord              ? std::string()
                                  : request.bodyFile.empty() ? request.body
                                                             : fileBody;
        record.body = body.empty() ? nullptr : body.data();
        record.bodySize = static_cast<uint32_t>(body.size());
        record.headersCount = static_cast<uint32_t>(headers.keys.size());
        record.headersKeys = headers.keys.empty() ? nullptr : headers.keys.data();
        record.headersValues = headers.values.empty() ? nullptr : headers.values.data();

        MorvanePluginRestOutput output;
        // The answer travels behind the opaque output pointer the callback receives, which is how
        // an extension's reply reaches this request.
        output.answer = &answer;

        const MorvanePluginErrorCode code = call(&output, record);
        // A nonzero code is reported as an error even when the callback had already written an
        // answer. The kind is looked at only after a success.
        if (code != 0)
        {
          answer.SetError(static_cast<ErrorCode>(code), output.errorDetails);
        }
        else if (answer.GetKind() == RestAnswer::Kind_Empty)
        {
          // A route that reports success must have answered; saying 200 here would hide the fault.
          answer.SetError(ErrorCode_InternalError,
                          "The extension's route answered nothing for " + request.path);
        }
      }

      void CallRoute(RestAnswer& answer, const RestRequest& request,
                     MorvanePluginRestCallback callback)
      {
        WithRecord(answer, request, true,
                   [&](MorvanePluginRestOutput* output, const MorvanePluginHttpRequest& record) {
                     return callback(output, request.path.c_str(), &record);
                   });
      }

      // An upload the HTTP layer kept in a file, handed over as it is read: never whole in
      // memory.
      MorvanePluginErrorCode AddChunksFromFile(
        const MorvanePluginChunkedRestCallbackRecord& handlers,
        MorvanePluginServerChunkedRequestReader* reader, const std::string& path)
      {
        // A file that cannot be opened leaves the stream failed, so the loop is skipped and the
        // check after it reports an internal error. An empty file ends at end of file with a code
        // of 0 and no call to addChunk.
        std::ifstream stream(path, std::ios::binary);
        std::vector<char> chunk(kChunkSize);
        MorvanePluginErrorCode code = 0;
        while (code == 0 && stream)
        {
          stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          // The last read usually comes up short and marks the stream failed, yet its bytes count,
          // so the size is taken from gcount. A file of exactly 131072 bytes gives two full pieces
          // and then a read of 0 bytes, which is not passed on.
          const std::streamsize size = stream.gcount();
          if (size > 0)
          {
            code = handlers.addChunk(reader, chunk.data(), static_cast<uint32_t>(size));
          }
        }
        // The loop ends for one of three reasons: the extension refused a piece, the file ended,
        // or reading failed. Only the last leaves a zero code without end of file.
        if (code == 0 && !stream.eof())
        {
          LOG(ERROR) << "Cannot read back the upload kept in " << path;
          return ErrorCode_InternalError;
        }
        return code;
      }

      // A POST or PUT of a chunked route: the factory, every piece of the body, the answer; the
      // reader is finalized whatever happened.
      MorvanePluginErrorCode ReadInChunks(const MorvanePluginChunkedRestCallbackRecord& handlers,
                                          MorvanePluginChunkedReaderFactory factory,
                                          const RestRequest& request,
                                          MorvanePluginRestOutput* output,
                                          const MorvanePluginHttpRequest& record)
      {
        MorvanePluginHttpRequest headersOnly = record;  // the body comes in pieces, not here
        headersOnly.body = nullptr;
        headersOnly.bodySize = 0;

        MorvanePluginServerChunkedRequestReader* reader = nullptr;
        // The factory sees the path, groups, arguments and headers before any of the body, so it
        // can refuse the request early. When it returns an error, nothing is finalized here, even
        // if it has set the reader.
        MorvanePluginErrorCode code = factory(&reader, request.path.c_str(), &headersOnly);
        if (code != 0)
        {
          return code;
        }
        // Success without a reader means that the extension does not take this method on this
        // path. There is nothing to feed or finalize.
        if (reader == nullptr)
        {
          output->answer->SetMethodNotAllowed("GET,POST,PUT,DELETE");
          return 0;
        }

        if (request.bodyFile.empty())
        {
          // The first nonzero code stops the loop. A body of 150000 bytes is handed over as 65536,
          // 65536 and 18928 bytes; an empty one goes straight to execute without any piece.
          for (size_t offset = 0; code == 0 && offset < request.body.size(); offset += kChunkSize)
          {
            const size_t size = std::min(kChunkSize, request.body.size() - offset);
            code =
              handlers.addChunk(reader, request.body.data() + offset, static_cast<uint32_t>(size));
          }
        }
        else
        {
          code = AddChunksFromFile(handlers, reader, request.bodyFile);
        }
        // The reader answers only once it has accepted the whole body; after a failed piece,
        // execute is skipped and that piece's code is returned.
        if (code == 0)
        {
          code = handlers.execute(reader, output);
        }
        handlers.finalize(reader);
        return code;
      }

      // Picks the handler for the request's method. GET and DELETE have ordinary callbacks, while
      // POST and PUT have factories that create a reader, so at most one of the two pointers below
      // is set.
      void CallChunkedRoute(RestAnswer& answer, const RestRequest& request,
                            const MorvanePluginChunkedRestCallbackRecord& handlers)
      {
        MorvanePluginRestCallback plain = nullptr;
        MorvanePluginChunkedReaderFactory factory = nullptr;
        switch (request.method)
        {
          case RestMethod_Get:
            plain = handlers.getHandler;
            break;
          case RestMethod_Delete:
            plain = handlers.deleteHandler;
            break;
          case RestMethod_Post:
            factory = handlers.postHandler;
            break;
          case RestMethod_Put:
            factory = handlers.putHandler;
            break;
          default:
            break;
        }

        if (plain != nullptr)
        {
          CallRoute(answer, request, plain);
        }
        else if (factory != nullptr)
        {
          WithRecord(answer, request, false,
                     [&](MorvanePluginRestOutput* output, const MorvanePluginHttpRequest& record) {
                       return ReadInChunks(handlers, factory, request, output, record);
                     });
        }
        else
        {
          std::string allowed;
          // The handlers have two different function pointer types, so they are cast to a common
          // one just to be tested for null. With only the GET and PUT handlers set, the list
          // becomes "GET,PUT".
          const std::pair<const void*, const char*> methods[] = {
            {reinterpret_cast<const void*>(handlers.getHandler), "GET"},
            {reinterpret_cast<const void*>(handlers.postHandler), "POST"},
            {reinterpret_cast<const void*>(handlers.putHandler), "PUT"},
            {reinterpret_cast<const void*>(handlers.deleteHandler), "DELETE"}};
          for (const auto& method : methods)
          {
            if (method.first != nullptr)
            {
              allowed += (allowed.empty() ? "" : ",") + std::string(method.second);
            }
          }
          answer.SetMethodNotAllowed(allowed);
        }
      }
    }

    void ExtensionRoutes::Register(const LoadedExtension& owner,
                                   const std::string& pathRegularExpression,
                                   MorvanePluginRestCallback callback)
    {
      Route route;
      route.owner = &owner;
      route.source = pathRegularExpression;
      route.callback = callback;
      // Compiled before the lock is taken, so an expression that throws leaves the table unchanged
      // and requests are not held up meanwhile.
      route.expression = CompileRouteExpression(pathRegularExpression);

      std::unique_lock<std::shared_mutex> lock(mutex_);
      routes_.push_back(route);
    }

    void ExtensionRoutes::RegisterChunked(const LoadedExtension& owner,
                                          const MorvanePluginChunkedRestCallbackRecord& handlers)
    {
      // These members are used for every reader, so they are required at registration. The four
      // method handlers may be null, and CallChunkedRoute answers for those that are.
      if (handlers.addChunk == nullptr || handlers.execute == nullptr ||
          handlers.finalize == nullptr || handlers.pathRegularExpression == nullptr)
      {
        throw MorvaneException(ErrorCode_NullPointer);
      }

      Route route;
      route.owner = &owner;
      route.source = handlers.pathRegularExpression;
      route.chunked = true;
      route.handlers = handlers;
      route.handlers.pathRegularExpression = nullptr;  // the extension's text is not kept
      try
      {
        route.expression = boost::regex(route.source);
      }
      catch (const boost::regex_error& e)
      {
        throw MorvaneException(ErrorCode_BadParameterType,
                               "Invalid route expression \"" + route.source + "\": " + e.what(),
                               true);
      }

      std::unique_lock<std::shared_mutex> lock(mutex_);
      routes_.push_back(route);
    }

    void ExtensionRoutes::Unregister(const LoadedExtension& owner)
    {
      // Routes are recognized by the owner's address, so the caller must pass the same
      // LoadedExtension object it registered with. Removing an owner without routes changes
      // nothing.
      std::unique_lock<std::shared_mutex> lock(mutex_);
      routes_.erase(std::remove_if(routes_.begin(), routes_.end(),
                                   [&owner](const Route& route) { return route.owner == &owner; }),
                    routes_.end());
    }

    bool ExtensionRoutes::Dispatch(RestAnswer& answer, const RestRequest& request) const
    {
      MorvanePluginRestCallback callback = nullptr;
      // Serves as a flag once the lock is released and must not be dereferenced then, because a
      // concurrent registration can move the vector's elements. The handlers are copied for the
      // same reason.
      const Route* chunked = nullptr;
      MorvanePluginChunkedRestCallbackRecord handlers = {};
      RestRequest matched;

      {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        for (const Route& route : routes_)
        {
          boost::smatch what;
          // The whole path must match: "/items/([0-9]+)" takes "/items/12" but not
          // "/items/12/raw". Routes are tried in registration order, so an earlier, broader
          // expression hides a later one.
          if (boost::regex_match(request.path, what, route.expression))
          {
            callback = route.callback;
            if (route.chunked)
            {
              chunked = &route;
              handlers = route.handlers;
            }
            matched = request;
            matched.groups.clear();
            // Entry 0 is the whole match, so the groups start at 1; the path "/items/12" above
            // gives the single group "12". An optional group that took no part yields an empty
            // string, which keeps the later groups at their positions.
            for (size_t i = 1; i < what.size(); i++)
            {
              matched.groups.push_back(what[static_cast<int>(i)].str());
            }
            break;
          }
        }
      }

      // A chunked route is answered through its copied handlers; the plain callback is not
      // consulted for it.
      if (chunked != nullptr)
      {
        CallChunkedRoute(answer, matched, handlers);
        return true;
      }
      if (callback == nullptr)
      {
        return false;
      }
      CallRoute(answer, matched, callback);
      return true;
    }
  }
}
