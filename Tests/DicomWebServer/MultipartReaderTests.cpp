/*
 * Exercises MultipartReader on bodies held in memory. The calling pattern is in ReadAll: NextPart
 * moves to the next part and fills in its headers until it returns false, and ReadBody may then
 * pass that part's content to a callback in pieces. Tests cover ordinary parsing, content that
 * resembles a delimiter, parts whose body is left unread, and malformed input, which must raise a
 * MorvaneException with the bad request code.
 */
#include "DicomWeb/MultipartReader.h"

#include "MorvaneException.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace Morvane;
using namespace Morvane::DevHost;

namespace
{
  struct Part
  {
    RestPairs headers;
    std::string body;
  };

  // Every part of the body; `readEvery` false skips the bodies of odd parts unread.
  std::vector<Part> ReadAll(const std::string& body, const std::string& boundary,
                            bool readEvery = true)
  {
    std::istringstream input(body);
    MultipartReader reader(input, boundary);
    std::vector<Part> parts;
    RestPairs headers;
    while (reader.NextPart(headers))
    {
      Part part;
      part.headers = headers;
      // The part is added to the list only afterwards, so the size is the index of the current
      // one: parts 0 and 2 are read, while 1 and 3 keep an empty body.
      if (readEvery || parts.size() % 2 == 0)
      {
        reader.ReadBody([&part](const char* data, size_t size) { part.body.append(data, size); });
      }
      parts.push_back(part);
    }
    return parts;
  }

  // The seed fixes the sequence, so a failure can be repeated with the same bytes.
  std::string Noise(size_t size, unsigned int seed)
  {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
    {
      c = static_cast<char>(random() & 0xff);
    }
    return bytes;
  }
}

TEST(MultipartReader, ReadsEachPartWithItsHeadersSkippingPreambleAndEpilogue)
{
  // The second delimiter has a trailing space, which must be tolerated. In "X-Other" only the
  // first colon separates name and value, and the blanks around the value are removed.
  const std::string body =
    "This is the preamble.\r\n--b0\r\nContent-Type: application/dicom\r\nX-Other:  a:b \r\n\r\n"
    "first\r\n--b0 \r\n\r\nsecond, with no headers\r\n--b0--\r\nThe epilogue.";
  const std::vector<Part> parts = ReadAll(body, "b0");
  ASSERT_EQ(2u, parts.size());
  EXPECT_EQ((RestPairs{{"Content-Type", "application/dicom"}, {"X-Other", "a:b"}}),
            parts[0].headers);
  EXPECT_EQ("first", parts[0].body);
  EXPECT_TRUE(parts[1].headers.empty());
  EXPECT_EQ("second, with no headers", parts[1].body);
}

TEST(MultipartReader, KeepsBytesThatOnlyLookLikeADelimiterAcrossPieces)
{
  // Parts larger than the reader's pieces, holding near-delimiters, one of them unread.
  const std::string boundary = "lumora-0123456789abcdef";
  std::vector<std::string> contents;
  for (unsigned int i = 0; i < 4; i++)
  {
    // The noise is 65536, 131065, 196594 and 262123 bytes long, so the near-delimiters fall at
    // shifting offsets. Each content holds a line break with the start of the delimiter, and ends
    // in another start of it right before the real one.
    contents.push_back(Noise(65536 * (i + 1) - 7 * i, i) + "\r\n--lumora-0123" + Noise(100, i) +
                       "--" + boundary.substr(0, 10));
  }
  std::string body;
  for (const std::string& content : contents)
  {
    // The line break after the content belongs to the next delimiter, so it must not show up in
    // the body that is read.
    body += "--" + boundary + "\r\nContent-Type: application/dicom\r\n\r\n" + content + "\r\n";
  }
  body += "--" + boundary + "--";

  const std::vector<Part> parts = ReadAll(body, boundary);
  ASSERT_EQ(contents.size(), parts.size());
  for (size_t i = 0; i < contents.size(); i++)
  {
    EXPECT_EQ(contents[i], parts[i].body) << "part " << i;
  }

  const std::vector<Part> skipping = ReadAll(body, boundary, false);
  ASSERT_EQ(contents.size(), skipping.size());
  // Part 1 was skipped unread, so the reader had to find its end by itself for this part to come
  // out whole.
  EXPECT_EQ(contents[2], skipping[2].body) << "a part after one left unread";
}

TEST(MultipartReader, RefusesBodiesThatAreNotMultipartWithTheBoundary)
{
  // "--other" never matches boundary "b", so no part is found, whereas "--bx" does begin with it
  // and is refused for what follows.
  const struct
  {
    const char* body;
    const char* reason;
  } cases[] = {
    {"no boundary in here", "holds no part"},
    {"--other\r\n\r\nx\r\n--other--", "holds no part"},
    {"--b\r\nContent-Type: application/dicom\r\n\r\nthe body never ends", "ends inside a part"},
    {"--b\r\nno colon here\r\n\r\nx\r\n--b--", "no colon"},
    {"--b\r\n : nameless\r\n\r\nx\r\n--b--", "no colon after a name"},
    {"--b\r\nContent-Type: application/dicom", "do not end"},
    {"--bx\r\n\r\nx\r\n--b--", "text after a boundary"},
  };
  for (const auto& one : cases)
  {
    try
    {
      ReadAll(one.body, "b");
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << one.body << ": accepted";
    }
    catch (MorvaneException& e)
    {
      EXPECT_EQ(ErrorCode_BadRequest, e.GetErrorCode()) << one.body;
      EXPECT_NE(std::string::npos, std::string(e.GetDetails()).find(one.reason))
        << one.body << ": " << e.GetDetails();
    }
  }
}
