/*
 * Turns the body of a store request into a StoreRequest, or refuses it with a bad request error.
 * The first character that is not blank decides the form: a bracket or brace means JSON, other
 * text is one identifier. The forms then meet in one check that something is left to send.
 */
#include "DicomServices/StoreRequest.h"

#include "ArchiveRoutes/RouteHelpers.h"

#include "MorvaneException.h"

#include <json/value.h>

#include <limits>

namespace Morvane
{
  namespace DevHost
  {
    namespace
    {
      [[noreturn]] void Refuse(const std::string& why)
      {
        throw MorvaneException(ErrorCode_BadRequest, why, false);
      }

      void ReadMoveOriginator(StoreRequest& store, const Json::Value& body)
      {
        // Without the title the originator keeps its defaults, and a lone "MoveOriginatorID" is
        // ignored.
        if (!body.isMember("MoveOriginatorAet"))
        {
          return;
        }
        // A DIMSE message ID is 16 bits: a larger number would reach the peer truncated.
        const Json::Value& id = body["MoveOriginatorID"];
        // A missing number reads as null, which is no unsigned integer and is refused. 65535
        // passes, 65536 does not.
        if (!body["MoveOriginatorAet"].isString() || !id.isUInt() ||
            id.asUInt() > std::numeric_limits<unsigned short>::max())
        {
          Refuse(
            "\"MoveOriginatorAet\" must be a text, with \"MoveOriginatorID\" a message number");
        }
        store.moveOriginatorAet = body["MoveOriginatorAet"].asString();
        store.moveOriginatorId = id.asUInt();
      }
    }

    StoreRequest ReadStoreRequest(const RestRequest& request, StoreRequestForm form)
    {
      StoreRequest store;
      const std::string& text = request.body;
      const size_t start = text.find_first_not_of(" \t\r\n");
      if (start != std::string::npos && text[start] != '[' && text[start] != '{')
      {
        const size_t end = text.find_last_not_of(" \t\r\n");
        store.resources.push_back(text.substr(start, end + 1 - start));
      }
      else
      {
        const Json::Value body = ParseJsonBody(request);
        if (body.isArray())
        {
          // Wrapped as an object so that a bare list is read by the same function as the
          // "Resources" member.
          Json::Value wrapped;
          wrapped["Resources"] = body;
          store.resources = GetIdentifierList(wrapped, "Resources");
        }
        else if (body.isObject())
        {
          store.resources = GetIdentifierList(body, "Resources");
          store.synchronous = GetBoolMember(body, "Synchronous", true);
          if (form == StoreRequestForm_Modality)
          {
            ReadMoveOriginator(store, body);
          }
        }
        else
        {
          Refuse("The body must list the resources to send");
        }
      }
      if (store.resources.empty())
      {
        Refuse("No resource to send");
      }
      return store;
    }
  }
}
