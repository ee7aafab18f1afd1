/*
 * Checks a reader that takes a multipart HTTP body in chunks of any size and hands each complete
 * part, with its headers and body, to a handler. Tests set a handler, feed bytes with AddChunk,
 * end with CloseStream and compare what a Recorder collected with the parts they expect. They
 * cover bodies cut at any position, truncated and malformed input, and the use of a reader after
 * it refused a chunk. The last two tests check the static helpers that split Content-Type and
 * other header values.
 */
#include "MultipartStreamReader.h"

#include "ExpectThrows.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace Morvane;

namespace
{
  struct Part
  {
    MultipartStreamReader::HttpHeaders headers;
    std::string body;

    // EXPECT_EQ needs this to compare whole vectors of parts, in which the order of the parts
    // counts too.
    bool operator==(const Part& other) const
    {
      return headers == other.headers && body == other.body;
    }
  };

  // GoogleTest prints parts with this operator when a comparison fails. The size is given because
  // a body can hold NUL bytes, which the quoted text does not make visible.
  std::ostream& operator<<(std::ostream& stream, const Part& part)
  {
    stream << "{";
    for (const auto& header : part.headers)
    {
      stream << header.first << ": " << header.second << "; ";
    }
    return stream << "body " << part.body.size() << " bytes \"" << part.body << "\"}";
  }

  // Keeps the parts in the order of their arrival, so a part handed over twice shows as an extra
  // element.
  class Recorder : public MultipartStreamReader::IHandler
  {
  public:
    std::vector<Part> parts_;

    void ProcessPart(const MultipartStreamReader::HttpHeaders& headers, const void* part,
                     size_t size) override
    {
      // Copies by pointer and size, as a body may contain NUL bytes that would end a C string
      // early.
      parts_.push_back({headers, std::string(static_cast<const char*>(part), size)});
    }
  };

  const std::string kBoundary = "b0UNDary";

  // A preamble, a part with a length, a part found by its boundary whose body holds line ends,
  // dashes and NUL bytes, a part with an empty body and one without headers, then an epilogue.
  const std::string kBody = std::string("preamble --b0UND\r\n") +
                            "--b0UNDary\r\n"
                            "Content-Type: application/dicom\r\n"
                            "Content-Length: 5\r\n"
                            "\r\n"
                            "ab\r\nc\r\n"
                            "--b0UNDary\r\n"
                            "content-disposition: form-data; name=\"x\"\r\n"
                            "X-Odd :  spaced value \r\n"
                            "x-odd: later\r\n"
                            "no colon here\r\n"
                            "\r\n" +
                            std::string("--b0UND\r\n\0\r\n\r\n-", 15) +
                            "\r\n"
                            "--b0UNDary\r\n"
                            "A: 1\r\n"
                            "\r\n"
                            "\r\n"
                            "--b0UNDary\r\n"
                            "\r\n"
                            "no headers\r\n"
                            "--b0UNDary--\r\n"
                            "epilogue --b0UNDary\r\n";

  // What kBody must give. Header names come out in lower case, the later "x-odd" replaces the
  // earlier one, and the line without a colon is dropped. Preamble and epilogue give no part. The
  // second body needs its explicit length, because a plain literal would stop at the NUL: 9 bytes
  // for "--b0UND" and its line end, 1 for the NUL, 4 for two line ends and 1 for the dash make 15.
  const std::vector<Part> kParts = {
    {{{"content-type", "application/dicom"}, {"content-length", "5"}}, "ab\r\nc"},
    {{{"content-disposition", "form-data; name=\"x\""}, {"x-odd", "later"}},
     std::string("--b0UND\r\n\0\r\n\r\n-", 15)},
    {{{"a", "1"}}, ""},
    {{}, "no headers"},
  };

  // Reads a body given as one chunk. An exception leaves the function and the recorded parts are
  // lost with it, so tests that check the parts handed over before a fault keep a Recorder of
  // their own.
  std::vector<Part> ReadWhole(const std::string& body)
  {
    Recorder recorder;
    MultipartStreamReader reader(kBoundary);
    reader.SetHandler(recorder);
    reader.AddChunk(body);
    reader.CloseStream();
    return recorder.parts_;
  }
}

TEST(MultipartStreamReader, ReadsPartsWithTheirHeadersAndBodies)
{
  // The default block size is 10 MiB, 10 * 1024 * 1024 bytes.
  EXPECT_EQ(10485760u, MultipartStreamReader(kBoundary).GetBlockSize());
  EXPECT_EQ(kParts, ReadWhole(kBody));
}

TEST(MultipartStreamReader, GivesTheSamePartsWhereverTheBodyIsCut)
{
  // One byte at a time.
  {
    Recorder recorder;
    MultipartStreamReader reader(kBoundary);
    reader.SetHandler(recorder);
    // No boundary or line end is whole within a chunk here, so the reader must carry what it has
    // seen from call to call.
    for (char c : kBody)
    {
      reader.AddChunk(&c, 1);
    }
    reader.CloseStream();
    EXPECT_EQ(kParts, recorder.parts_) << "byte by byte";
  }

  // Two chunks, cut at every position, boundaries and header ends included; then three.
  for (size_t cut = 0; cut <= kBody.size(); cut++)
  {
    Recorder recorder;
    MultipartStreamReader reader(kBoundary);
    reader.SetHandler(recorder);
    // At cut 0 the first chunk is empty, and at the last cut the second one is, so an empty chunk
    // must change nothing.
    reader.AddChunk(kBody.substr(0, cut));
    reader.AddChunk(kBody.substr(cut));
    reader.CloseStream();
    ASSERT_EQ(kParts, recorder.parts_) << "cut at " << cut;
  }
  // The steps of 2 and 3 limit the number of pairs. The middle chunk is 0, 3, 6 or more bytes
  // long, so a short one can fall inside the 10 bytes of "--b0UNDary" and spread them over three
  // chunks.
  for (size_t first = 0; first < kBody.size(); first += 2)
  {
    for (size_t second = first; second <= kBody.size(); second += 3)
    {
      Recorder recorder;
      MultipartStreamReader reader(kBoundary);
      reader.SetHandler(recorder);
      reader.AddChunk(kBody.substr(0, first));
      reader.AddChunk(kBody.substr(first, second - first));
      reader.AddChunk(kBody.substr(second));
      reader.CloseStream();
      ASSERT_EQ(kParts, recorder.parts_) << "cut at " << first << " and " << second;
    }
  }
}

TEST(MultipartStreamReader, HandsEachPartOverWithTheChunkThatCompletesIt)
{
  // Parts of 1 MiB in chunks of 64 KiB: a part is complete once the boundary after it is in.
  const std::string content(1 << 20, 'x');
  std::string body;
  std::vector<size_t> completeAt;
  for (int i = 0; i < 12; i++)
  {
    body += "--" + kBoundary + "\r\nContent-Type: application/dicom\r\n\r\n" + content + "\r\n";
    // The body now ends with the line end after this part. The boundary that completes it starts
    // right there and takes 2 dashes and 8 characters, so the part is due 10 bytes further on.
    completeAt.push_back(body.size() + 2 + kBoundary.size());
  }
  body += "--" + kBoundary + "--\r\n";

  Recorder recorder;
  MultipartStreamReader reader(kBoundary);
  reader.SetHandler(recorder);
  for (size_t offset = 0; offset < body.size(); offset += 65536)
  {
    const size_t size = std::min<size_t>(65536, body.size() - offset);
    reader.AddChunk(body.data() + offset, size);
    size_t complete = 0;
    // Counts the parts whose following boundary lies wholly within the bytes fed so far. The
    // equality below then fails both for a part handed over late and for one handed over early.
    while (complete < completeAt.size() && completeAt[complete] <= offset + size)
    {
      complete++;
    }
    ASSERT_EQ(complete, recorder.parts_.size()) << "after " << offset + size << " bytes";
  }
  reader.CloseStream();
  ASSERT_EQ(12u, recorder.parts_.size());
  for (const Part& part : recorder.parts_)
  {
    ASSERT_EQ(content, part.body);
  }
}

TEST(MultipartStreamReader, KeepsOnlyCompletePartsOfATruncatedBody)
{
  // Ends with a line end but no boundary, so each row decides by what it appends whether this part
  // becomes complete.
  const std::string first = "--" + kBoundary + "\r\nA: 1\r\n\r\nfirst\r\n";
  const struct
  {
    std::string body;
    size_t parts;
    const char* proves;
  } cases[] = {
    {first + "--" + kBoundary + "\r\nA: 2\r\n\r\nsecond, cut", 1, "a body cut in a part"},
    {first + "--" + kBoundary + "\r\nA: 2\r\n", 1, "a body cut in the headers"},
    {first + "--" + kBoundary + "\r\nContent-Length: 99\r\n\r\nshort\r\n--" + kBoundary + "--", 1,
     "a length beyond the end"},
    {first + "--" + kBoundary, 1, "a body ending with a boundary"},
    {first + "--" + kBoundary + "-", 1, "a closing boundary cut"},
    {first, 0, "a part is only complete once its boundary follows"},
    {"no boundary at all", 0, "nothing"},
    {"", 0, "an empty body"},
  };
  for (const auto& test : cases)
  {
    std::vector<Part> parts;
    // A body that stops early raises nothing. With a Content-Length of 99 and only a few bytes
    // left, the second part is dropped in silence and the first one still counts.
    ASSERT_NO_THROW(parts = ReadWhole(test.body)) << test.proves;
    EXPECT_EQ(test.parts, parts.size()) << test.proves;
    if (!parts.empty())
    {
      EXPECT_EQ("first", parts[0].body) << test.proves;
    }
  }
}

TEST(MultipartStreamReader, RefusesMalformedBodies)
{
  const std::string open = "--" + kBoundary + "\r\n";
  // A part without headers whose closing boundary comes from the text appended to it. The rows
  // start with it to show that parts before a fault are still handed over.
  const std::string good = open + "\r\nok\r\n";
  const struct
  {
    std::string body;
    ErrorCode code;
    const char* details;  // nullptr: no details
    const char* proves;
    // Rows that leave this out expect the one part of `good`. The row with the short length
    // expects 2: "ab" has its announced 2 bytes and a line end, so it is handed over before the
    // stray "cd" is met.
    size_t partsBefore = 1;  // handed over before the fault
  } cases[] = {
    {good + open + "Content-Length: 2\r\n\r\nab\r\ncd\r\n" + open + "\r\nx\r\n--" + kBoundary +
       "--",
     ErrorCode_NetworkProtocol, "Garbage between two items in a multipart stream",
     "a length shorter than the body", 2},
    {good + "--" + kBoundary + "x\r\n", ErrorCode_NetworkProtocol,
     "Garbage between two items in a multipart stream", "a boundary not followed by a line end"},
    {good + open + "Content-Length: 3\r\n\r\nabcd\r\n" + open, ErrorCode_NetworkProtocol,
     "No endline at the end of a part", "no line end after the announced length"},
    {good + open + "A: 1\r\n\r\nab--" + kBoundary + "--", ErrorCode_NetworkProtocol,
     "No endline at the end of a part", "a boundary not preceded by a line end"},
    {good + open + "A: 1\r\n\r\n--" + kBoundary + "--", ErrorCode_NetworkProtocol, nullptr,
     "a boundary at the first byte of a body"},
    {good + open + "A: 1\r\n\r\nx--" + kBoundary + "--", ErrorCode_NetworkProtocol, nullptr,
     "a boundary at the second byte of a body"},
    {good + open + "Content-Length: -1\r\n\r\n\r\n" + open, ErrorCode_ParameterOutOfRange, nullptr,
     "a negative length"},
    {good + open + "Content-Length: 12a\r\n\r\n\r\n" + open, ErrorCode_NetworkProtocol,
     "Invalid content-length in a multipart stream: 12a", "a length that is not a number"},
  };
  for (const auto& test : cases)
  {
    LogCapture log;
    Recorder recorder;
    MultipartStreamReader reader(kBoundary);
    reader.SetHandler(recorder);
    // Both calls stand inside the lambda, so the test does not depend on which of them reports the
    // fault.
    const MorvaneException e = ExpectMorvaneError(test.code, [&] {
      reader.AddChunk(test.body);
      reader.CloseStream();
    });
    EXPECT_EQ(test.details != nullptr, e.HasDetails()) << test.proves;
    if (test.details != nullptr)
    {
      EXPECT_EQ(test.details, std::string(e.GetDetails())) << test.proves;
      // An exception with details logs itself when it is built; exactly one line shows that the
      // fault was not reported twice.
      EXPECT_EQ(1u, log.Errors().size()) << "logged: " << test.proves;
    }
    ASSERT_EQ(test.partsBefore, recorder.parts_.size())
      << "parts before the fault: " << test.proves;
    // Index 0 exists because the rows expect at least one part and the ASSERT above stops the test
    // when the count differs.
    EXPECT_EQ("ok", recorder.parts_[0].body) << test.proves;
  }
}

TEST(MultipartStreamReader, ReadsTheChunkAfterARefusedOneFromItsOwnStart)
{
  const std::string open = "--" + kBoundary + "\r\n";
  // Refused in the chunk that brought them, after the part's headers were read.
  const std::string refused[] = {
    open + "Content-Length: 3\r\n\r\nabcXY",
    open + "A: 1\r\n\r\n--" + kBoundary + "\r\n",
    open + "Content-Length: -1\r\n\r\n",
  };
  // Each chunk in its own heap block of its exact size, so that a read past it is caught.
  const auto add = [](MultipartStreamReader& reader, const std::string& chunk) {
    // The block is freed when this call returns or throws, so the reader must have copied whatever
    // it still needs from the chunk.
    std::unique_ptr<char[]> copy(new char[chunk.size()]);
    memcpy(copy.get(), chunk.data(), chunk.size());
    reader.AddChunk(copy.get(), chunk.size());
  };
  // The three faults are "XY" where the line end after 3 announced bytes belongs, a boundary at
  // the first byte of a body, and a negative length.
  for (size_t i = 0; i < sizeof(refused) / sizeof(refused[0]); i++)
  {
    LogCapture log;
    Recorder recorder;
    MultipartStreamReader reader(kBoundary);
    reader.SetHandler(recorder);
    // The throw must also drop the rest of the chunk and the half-read part. Otherwise the next
    // chunk would be read from a position that belongs to the refused one, or be taken for the
    // body of its part.
    EXPECT_THROW(add(reader, refused[i]), MorvaneException) << i;
    add(reader, open + "\r\nok\r\n" + "--" + kBoundary + "--");
    reader.CloseStream();
    EXPECT_EQ((std::vector<Part>{{{}, "ok"}}), recorder.parts_) << i;
  }

  // Refused from the buffer, after a part completed by the same chunk was handed over: that part
  // is not handed over a second time.
  LogCapture log;
  Recorder recorder;
  MultipartStreamReader reader(kBoundary);
  reader.SetHandler(recorder);
  add(reader, open + "\r\nfir");
  // "st" and its line end finish the buffered "fir", and the boundary that opens refused[0]
  // completes that part. The "XY" after its 3 announced bytes then raises the error.
  EXPECT_THROW(add(reader, "st\r\n" + refused[0]), MorvaneException);
  add(reader, open + "\r\nok\r\n" + "--" + kBoundary + "--");
  reader.CloseStream();
  // A second "first" here would mean that bytes already handed over had stayed in the buffer after
  // the throw.
  EXPECT_EQ((std::vector<Part>{{{}, "first"}, {{}, "ok"}}), recorder.parts_);
}

TEST(MultipartStreamReader, StopsAtTheClosingBoundaryAndNeedsAHandler)
{
  Recorder recorder;
  MultipartStreamReader reader(kBoundary);
  // There is no handler yet, so these bytes are dropped and not kept for the one set below.
  reader.AddChunk(kBody);
  reader.CloseStream();
  reader.SetHandler(recorder);
  reader.CloseStream();
  EXPECT_TRUE(recorder.parts_.empty()) << "bytes added without a handler are not read";

  // The same reader goes on after two calls to CloseStream: closing does not end its use, while
  // the closing boundary inside kBody does, as the next chunk shows.
  reader.AddChunk(kBody);
  reader.CloseStream();
  EXPECT_EQ(kParts, recorder.parts_);
  reader.AddChunk("--" + kBoundary + "\r\n\r\nafter the end\r\n--" + kBoundary + "--");
  reader.CloseStream();
  EXPECT_EQ(kParts, recorder.parts_) << "nothing is read after the closing boundary";

  // Zero is refused and 1 is accepted, so the lower limit lies between them.
  ExpectMorvaneError(ErrorCode_ParameterOutOfRange, [&] { reader.SetBlockSize(0); });
  reader.SetBlockSize(1);
  EXPECT_EQ(1u, reader.GetBlockSize());
}

TEST(MultipartStreamReader, ParsesMultipartContentTypes)
{
  // "(unset)" marks an output that the function must leave as it was. Without a main type it
  // writes just the empty content type; otherwise it also sets the subtype, which is empty without
  // a "type" argument. An argument with two equal signs is ignored, so "boundary=a=b" gives no
  // boundary. The last of several boundaries wins, even an empty one, which then makes the result
  // false. Quotes are removed as a pair, so a lone quote is itself the boundary.
  const struct
  {
    const char* header;
    bool result;
    const char* contentType;
    const char* subType;
    const char* boundary;
  } cases[] = {
    {"multipart/related; type=\"Application/DICOM\"; boundary=\"abc def\"", true,
     "multipart/related", "application/dicom", "abc def"},
    {" Multipart/Form-Data ;BOUNDARY= xyz ", true, "multipart/form-data", "", "xyz"},
    {"multipart/related; boundary=a; boundary=b", true, "multipart/related", "", "b"},
    {"multipart/related; boundary=a; boundary=\"\"", false, "multipart/related", "", ""},
    {"multipart/related; boundary=a=b", false, "multipart/related", "", "(unset)"},
    {"multipart/related; boundary=\"", true, "multipart/related", "", "\""},
    {"multipart/related", false, "multipart/related", "", "(unset)"},
    {"multipart/related; type=x", false, "multipart/related", "x", "(unset)"},
    {"; boundary=x", false, "", "(unset)", "(unset)"},
    {"", false, "", "(unset)", "(unset)"},
  };
  for (const auto& test : cases)
  {
    std::string contentType = "(unset)", subType = "(unset)", boundary = "(unset)";
    EXPECT_EQ(test.result, MultipartStreamReader::ParseMultipartContentType(contentType, subType,
                                                                            boundary, test.header))
      << test.header;
    EXPECT_EQ(test.contentType, contentType) << test.header;
    EXPECT_EQ(test.subType, subType) << test.header;
    EXPECT_EQ(test.boundary, boundary) << test.header;
  }

  std::string contentType = "(unset)";
  // The name is looked up exactly as "content-type", so the map must have lower-case names, as the
  // reader's own part headers do. The value keeps its case and the output is written only on
  // success.
  EXPECT_FALSE(MultipartStreamReader::GetMainContentType(contentType, {{"Content-Type", "a/b"}}));
  EXPECT_EQ("(unset)", contentType);
  EXPECT_TRUE(MultipartStreamReader::GetMainContentType(contentType, {{"content-type", "A/b"}}));
  EXPECT_EQ("A/b", contentType);
}

TEST(MultipartStreamReader, ParsesHeaderArguments)
{
  typedef std::map<std::string, std::string> Arguments;
  // The header is split at semicolons without regard to quotes: filename="a;b.dcm" gives a
  // filename of "a with its opening quote, and a second argument named b.dcm" with an empty value.
  // Names are put in lower case, empty pieces are skipped, and an argument without an equal sign
  // gets an empty value.
  const struct
  {
    const char* header;
    bool result;
    const char* main;
    Arguments arguments;
  } cases[] = {
    {"form-data", true, "form-data", {}},
    {" Form-Data ; Name=\"file\"; filename=\"a;b.dcm\"",
     true,
     "form-data",
     {{"name", "file"}, {"filename", "\"a"}, {"b.dcm\"", ""}}},
    {"attachment; flag; ; size = 12 ", true, "attachment", {{"flag", ""}, {"size", "12"}}},
    {"a; x=1=2", false, "a", {}},
    {"; name=x", false, "", {{"stale", "1"}}},
  };
  for (const auto& test : cases)
  {
    std::string main = "(unset)";
    // Starts with an entry to show when the map is cleared. An empty main value fails before that
    // and leaves "stale" in place, while "a; x=1=2" fails later with the map already emptied.
    Arguments arguments = {{"stale", "1"}};
    EXPECT_EQ(test.result,
              MultipartStreamReader::ParseHeaderArguments(main, arguments, test.header))
      << test.header;
    EXPECT_EQ(test.main, main) << test.header;
    EXPECT_EQ(test.arguments, arguments) << test.header;
  }

  // Created after the loop, so that the list compared below holds only the error of this one call.
  LogCapture log;
  std::string main;
  Arguments arguments;
  EXPECT_FALSE(
    MultipartStreamReader::ParseHeaderArguments(main, arguments, "form-data; name=file; NAME=x"));
  // Names are compared in lower case, so NAME repeats name, and the message shows the lower-case
  // name beside the header as it was given. ParseMultipartContentType differs here: it accepts a
  // repeated boundary and takes the last.
  EXPECT_EQ((std::vector<std::string>{"The same argument was provided twice in an HTTP header: "
                                      "\"name\" in \"form-data; name=file; NAME=x\""}),
            log.Errors());
}
