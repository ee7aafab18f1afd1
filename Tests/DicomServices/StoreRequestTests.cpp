// The body of a store to a peer or a modality, in each of its forms, and what is refused.
#include "DicomServices/StoreRequest.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  StoreRequest Read(const std::string& body, StoreRequestForm form)
  {
    RestRequest request;
    request.method = RestMethod_Post;
    request.body = body;
    return ReadStoreRequest(request, form);
  }
}

TEST(StoreRequest, ReadsEachFormOfTheBody)
{
  struct Case
  {
    const char* body;
    StoreRequestForm form;
    std::vector<std::string> resources;
    bool synchronous;
    std::string moveOriginatorAet;
    unsigned int moveOriginatorId;
  };
  const Case cases[] = {
    {"[\"a\", \"b\"]", StoreRequestForm_Peer, {"a", "b"}, true, "", 0},
    {" \r\n\tstudy-1 \n", StoreRequestForm_Peer, {"study-1"}, true, "", 0},
    {"study 1", StoreRequestForm_Modality, {"study 1"}, true, "", 0},
    {"{\"Resources\": [\"a\"]}", StoreRequestForm_Peer, {"a"}, true, "", 0},
    {"{\"Resources\": [\"a\", \"b\"], \"Synchronous\": false}",
     StoreRequestForm_Modality,
     {"a", "b"},
     false,
     "",
     0},
    {"{\"Resources\": [\"a\"], \"MoveOriginatorAet\": \"FINDER\", \"MoveOriginatorID\": 65535}",
     StoreRequestForm_Modality,
     {"a"},
     true,
     "FINDER",
     65535},
    // A peer store has no C-MOVE to serve: the members are not its own and are not read.
    {"{\"Resources\": [\"a\"], \"MoveOriginatorAet\": 3}",
     StoreRequestForm_Peer,
     {"a"},
     true,
     "",
     0},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.body);
    const StoreRequest store = Read(c.body, c.form);
    EXPECT_EQ(c.resources, store.resources);
    EXPECT_EQ(c.synchronous, store.synchronous);
    EXPECT_EQ(c.moveOriginatorAet, store.moveOriginatorAet);
    EXPECT_EQ(c.moveOriginatorId, store.moveOriginatorId);
  }
}

TEST(StoreRequest, RefusesABodyThatNamesNoResourceOrHasAWrongMember)
{
  struct Case
  {
    const char* body;
    StoreRequestForm form;
    const char* reason;
  };
  const Case cases[] = {
    {"", StoreRequestForm_Peer, ""},
    {"  \n", StoreRequestForm_Peer, ""},
    {"[]", StoreRequestForm_Peer, "No resource to send"},
    {"{\"Resources\": []}", StoreRequestForm_Modality, "No resource to send"},
    {"[\"a\", 2]", StoreRequestForm_Peer, "\"Resources\" must be a list of identifiers"},
    {"{\"Resources\": \"a\"}", StoreRequestForm_Peer, "\"Resources\" must be a list"},
    {"{\"Synchronous\": true}", StoreRequestForm_Peer, "\"Resources\" must be a list"},
    {"[\"a\"", StoreRequestForm_Peer, ""},
    {"{\"Resources\": [\"a\"], \"Synchronous\": \"no\"}", StoreRequestForm_Modality,
     "\"Synchronous\""},
    {"{\"Resources\": [\"a\"], \"MoveOriginatorAet\": \"FINDER\"}", StoreRequestForm_Modality,
     "\"MoveOriginatorID\" a message number"},
    {"{\"Resources\": [\"a\"], \"MoveOriginatorAet\": 1, \"MoveOriginatorID\": 1}",
     StoreRequestForm_Modality, "\"MoveOriginatorAet\" must be a text"},
    // A DIMSE message ID has 16 bits: one more would reach the modality as 0.
    {"{\"Resources\": [\"a\"], \"MoveOriginatorAet\": \"FINDER\", \"MoveOriginatorID\": 65536}",
     StoreRequestForm_Modality, "\"MoveOriginatorID\" a message number"},
    {"{\"Resources\": [\"a\"], \"MoveOriginatorAet\": \"FINDER\", \"MoveOriginatorID\": -1}",
     StoreRequestForm_Modality, "\"MoveOriginatorID\" a message number"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.body);
    try
    {
      Read(c.body, c.form);
      ADD_FAILURE() << "accepted";
    }
    catch (const MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadRequest, e.GetErrorCode());
      const std::string details = e.HasDetails() ? e.GetDetails() : "";
      EXPECT_NE(std::string::npos, details.find(c.reason)) << details;
    }
  }
}
