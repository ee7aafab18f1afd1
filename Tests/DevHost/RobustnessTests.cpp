/*
 * Talks to a running host through plain loopback sockets, so that requests can be broken in ways
 * an HTTP client library would not produce. One helper stops reading after a single complete
 * response; the other reads on until the connection closes or falls silent, so that an unwanted
 * second answer shows up. The tests then search the raw text for status lines, headers and marker
 * words. Many requests go to the echo route, whose JSON shows how the host understood the request.
 * The last test uses ordinary clients in parallel threads instead.
 */
#include "HostFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace Morvane::DevHostTests;

namespace
{
  // Sends raw bytes and reads what comes back until the host closes or 10 s pass.
  std::string Exchange(uint16_t port, const std::string& bytes)
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connection gives the same empty string as a host that closes without answering. The
    // request for /system after each malformed case tells the two apart.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
      close(fd);
      return "";
    }
    timeval timeout = {10, 0};
    // The limit applies to each recv call, so the 10 s start again after every piece received.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));

    size_t sent = 0;
    // One send may take only part of the bytes, which matters for the request of more than 64 KiB.
    while (sent < bytes.size())
    {
      // Without MSG_NOSIGNAL, writing to a connection the host has already closed would raise
      // SIGPIPE and by default end the whole test process.
      const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
      {
        break;  // the host may close early on an oversized request
      }
      sent += static_cast<size_t>(n);
    }
    // Reads one response: headers, then Content-Length bytes (or up to the close).
    std::string answer;
    char buffer[4096];
    for (;;)
    {
      // The search covers all the text received so far, because the blank line may be split
      // between two reads.
      const size_t end = answer.find("\r\n\r\n");
      if (end != std::string::npos)
      {
        const size_t field = answer.find("Content-Length: ");
        // The field name, colon and space take 16 characters, and std::stoul stops at the line
        // end. A match beyond the headers belongs to the body and is ignored. Without the field
        // the length counts as 0, so reading stops once the headers are complete.
        const size_t length =
          (field != std::string::npos && field < end) ? std::stoul(answer.substr(field + 16)) : 0;
        // The 4 is the blank line's "\r\n\r\n": with end at 100 and a length of 20, the response
        // is complete at 124 bytes.
        if (answer.size() >= end + 4 + length)
        {
          break;
        }
      }
      const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      // 0 means that the host closed, a negative value a timeout or an error; either way the
      // caller gets what arrived before.
      if (n <= 0)
      {
        break;
      }
      answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
  }

  // Sends raw bytes and reads every answer until the host closes or is silent for 1 s.
  std::string ExchangeUntilClosed(uint16_t port, const std::string& bytes)
  {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
      close(fd);
      return "";
    }
    timeval timeout = {1, 0};
    // A connection that the host keeps alive would block the last recv, so 1 s of silence counts
    // as the end.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    ssize_t n;
    // Content-Length is deliberately not looked at here: a second response lands in the same
    // string, where the callers search for it.
    while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0)
    {
      answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return answer;
  }

  std::string StatusLine(const std::string& answer)
  {
    // Without a line end, find returns npos and substr yields the whole text, so an empty answer
    // gives an empty line and no exception.
    return answer.substr(0, answer.find("\r\n"));
  }

  // One row of a table: the label for the failure trace, the bytes sent unchanged, and the text
  // the answer must begin with.
  struct RawCase
  {
    const char* what;
    std::string request;
    const char* statusPrefix;  // "" accepts a closed connection too
  };
}

TEST_F(HostWithTestExtension, SurvivesMalformedRequests)
{
  // The two long paths lie on either side of the request line limit: 8000 characters must be
  // served, while 20000 may be refused.
  const RawCase cases[] = {
    {"malformed request line", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
    {"request line without version", "GET /system\r\n\r\n", "HTTP/1.1 400"},
    {"oversized header",
     "GET /system HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(size_t{64} * 1024, 'a') +
       "\r\n\r\n",
     ""},
    {"encoded NUL in the path",
     "GET /test/echo/a%00b HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "HTTP/1.1 400"},
    {"method the API does not know",
     "PATCH /system HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
     "HTTP/1.1 405"},
    {"target that is not a path", "GET system HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
     "HTTP/1.1 400"},
    {"very long path",
     "GET /test/echo/" + std::string(8000, 'p') +
       " HTTP/1.1\r\nHost: x\r\n"
       "Connection: close\r\n\r\n",
     "HTTP/1.1 200"},
    {"path beyond the request line limit",
     "GET /" + std::string(20000, 'p') +
       " HTTP/1.1\r\nHost: x\r\n"
       "Connection: close\r\n\r\n",
     ""},
  };

  for (const RawCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string answer = Exchange(GetHost().GetPort(), c.request);
    if (std::string(c.statusPrefix).empty())
    {
      // The ten characters compared end with the first digit of the status, so any 4xx passes and
      // a 5xx fails.
      EXPECT_TRUE(answer.empty() || answer.compare(0, 10, "HTTP/1.1 4") == 0) << StatusLine(answer);
    }
    else
    {
      // Position 0 makes this a prefix check; an empty answer gives npos and fails.
      EXPECT_EQ(0u, answer.find(c.statusPrefix)) << StatusLine(answer);
    }
    // A fresh request after each case shows that the case did not take the host down. ASSERT ends
    // the test at the first such failure, as later cases would have no host to talk to.
    ASSERT_TRUE(GetJson("/system").isObject()) << "the host still answers";
  }
}

TEST_F(HostWithTestExtension, RefusesABodyLengthStatedTwoWays)
{
  // What follows the shorter length would be read as a second request on the same connection.
  const std::string smuggled = "GET /test/echo/smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  // The inner request is 45 bytes long. A host that trusted the 0 would leave those 45 bytes to be
  // read as a new request, hence the 400. Repeating an equal length is no contradiction, so the
  // last case must be served.
  const RawCase cases[] = {
    {"two different Content-Length",
     "GET /test/echo/first HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
     "Content-Length: " +
       std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
     "HTTP/1.1 400"},
    {"Content-Length beside chunks",
     "GET /test/echo/first HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
     "Transfer-Encoding: chunked\r\n\r\n" +
       std::to_string(smuggled.size()) + "\r\n" + smuggled + "\r\n0\r\n\r\n",
     "HTTP/1.1 400"},
    {"the same Content-Length twice",
     "GET /test/echo/first HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
     "Content-Length: 2\r\nConnection: close\r\n\r\n{}",
     "HTTP/1.1 200"},
  };
  for (const RawCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string answer = ExchangeUntilClosed(GetHost().GetPort(), c.request);
    EXPECT_EQ(0u, answer.find(c.statusPrefix)) << StatusLine(answer);
    // The echo route repeats both path and body, so the word would appear whether the inner
    // request was served or taken as a body.
    EXPECT_EQ(std::string::npos, answer.find("smuggled")) << answer;
  }
}

TEST_F(HostWithTestExtension, ABodyTheHostLeavesUnreadEndsTheConnection)
{
  // Kept alive, the connection would read that body as the next request.
  const std::string smuggled = "GET /test/echo/smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string length = std::to_string(smuggled.size());
  const std::pair<const char*, std::string> cases[] = {
    {"HEAD with a body", "HEAD /test/echo/first HTTP/1.1\r\nHost: x\r\nContent-Length: " + length +
                           "\r\n\r\n" + smuggled},
    {"OPTIONS with a body", "OPTIONS /test/echo/first HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                              length + "\r\n\r\n" + smuggled},
    {"HEAD with chunks",
     "HEAD /test/echo/first HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
       std::to_string(smuggled.size()) + "\r\n" + smuggled + "\r\n0\r\n\r\n"},
    {"two lengths",
     "GET /test/echo/first HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
     "Content-Length: " +
       length + "\r\n\r\n" + smuggled},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.first);
    const std::string answer = ExchangeUntilClosed(GetHost().GetPort(), c.second);
    // The status is left open, since the cases may be answered differently; what counts is one
    // answer followed by a close.
    EXPECT_EQ(0u, answer.find("HTTP/1.1 ")) << answer;
    // Searching from position 1 skips the first status line, so a hit is a second response.
    EXPECT_EQ(std::string::npos, answer.find("HTTP/1.1 ", 1)) << "one answer only: " << answer;
    EXPECT_NE(std::string::npos, answer.find("Connection: close\r\n")) << answer;
    EXPECT_EQ(std::string::npos, answer.find("smuggled")) << answer;
  }
}

TEST_F(HostWithTestExtension, DecodesEncodedSlashesOnceAndNeverTwice)
{
  // Decoded once, %2F becomes "/" and %252F becomes "%2F". A second pass would turn the group into
  // "a/b/".
  const std::string answer =
    Exchange(GetHost().GetPort(),
             "GET /test/echo/a%2Fb%252F HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_EQ(0u, answer.find("HTTP/1.1 200")) << StatusLine(answer);
  Json::Value record = ParseJson(answer.substr(answer.find("\r\n\r\n") + 4));
  EXPECT_EQ("a/b%2F", record["groups"][0].asString());

  // Encoded slashes can also lead to no route at all: a clean 404.
  const std::string unrouted =
    Exchange(GetHost().GetPort(),
             "GET /plugins%2Fdevhost-test%2Fmore HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(0u, unrouted.find("HTTP/1.1 404")) << StatusLine(unrouted);
}

// Compressing on the fly costs far more than the bytes it saves on a development host (brotli
// takes hundreds of milliseconds for a script bundle): answers go out as they are, whatever the
// browser accepts.
TEST_F(HostWithTestExtension, SendsAnswersUncompressedWhateverTheClientAccepts)
{
  const std::string answer = Exchange(
    GetHost().GetPort(),
    "GET /test/echo/uncompressed HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip, deflate, br\r\n"
    "Connection: close\r\n\r\n");
  ASSERT_EQ(0u, answer.find("HTTP/1.1 200")) << StatusLine(answer);
  // The search is limited to the headers because the echo body repeats the headers of the request.
  const std::string headers = answer.substr(0, answer.find("\r\n\r\n"));
  EXPECT_EQ(std::string::npos, headers.find("Content-Encoding")) << headers;
  Json::Value record = ParseJson(answer.substr(answer.find("\r\n\r\n") + 4));
  EXPECT_EQ("uncompressed", record["groups"][0].asString());
}

TEST_F(HostWithTestExtension, AnswersManyParallelRequestsCorrectly)
{
  const int threadsCount = 16;
  const int requestsPerThread = 25;
  std::atomic<int> correct(0);
  std::vector<std::thread> threads;

  for (int t = 0; t < threadsCount; t++)
  {
    // t is copied because the loop changes it while threads run; correct is shared and outlives
    // them, as they are joined below.
    threads.emplace_back([t, &correct] {
      auto client = MakeClient();
      for (int i = 0; i < requestsPerThread; i++)
      {
        // The id, such as "3-7", is unique to one request and travels in both path and query, so
        // an answer mixed up with another request is not counted.
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        auto result = client->Get("/test/echo/" + id + "?n=" + id);
        // A failed request is simply not counted and shows up as a total below 400.
        if (result && result->status == 200)
        {
          // Read without the test's own failure reporting: gtest assertions are not for threads.
          const std::string& body = result->body;
          if (body.find("\"groups\":[\"" + id + "\"]") != std::string::npos &&
              body.find("[\"n\",\"" + id + "\"]") != std::string::npos)
          {
            correct++;
          }
        }
      }
    });
  }
  for (std::thread& thread : threads)
  {
    thread.join();
  }
  EXPECT_EQ(threadsCount * requestsPerThread, correct.load());
}
