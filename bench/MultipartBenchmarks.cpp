// The framework's multipart reader over a 1 GiB body read from a file beside a plain read of the
// same file, in the same run and with the same chunks. Prints both figures (milliseconds, best of
// three, and throughput), their ratio, the number of parts, and the peak resident memory after
// the plain reads and after the reader, which must not grow with the body.
//
//   MultipartBenchmarks [--file=PATH] [--size-mib=1024] [--part-kib=1024] [--chunk-kib=64]
//
// The body file is written first (and removed at the end unless --keep is given); it stays in
// the page cache, so both loops read memory, not the disk.

#include "MultipartStreamReader.h"

#include <chrono>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <string.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
  const std::string kBoundary = "lumora-benchmark-7f3a9c21e04b";

  struct Options
  {
    std::string file = "/tmp/lumora-multipart-benchmark.body";
    size_t sizeMib = 1024;
    size_t partKib = 1024;
    size_t chunkKib = 64;
    bool keep = false;
  };

  bool ReadOption(size_t& target, const char* argument, const char* prefix)
  {
    const size_t length = strlen(prefix);
    if (strncmp(argument, prefix, length) == 0)
    {
      target = std::stoul(argument + length);
      return true;
    }
    return false;
  }

  // Parts of random bytes (without dashes, so the boundary never occurs in them) until the body
  // reaches the size; returns the number of parts.
  size_t WriteBody(const Options& options)
  {
    std::mt19937 random(42);
    std::string content(options.partKib * 1024, '\0');
    for (char& c : content)
    {
      c = static_cast<char>('0' + random() % 64);
    }
    const std::string headers = "--" + kBoundary +
                                "\r\nContent-Type: application/dicom\r\n"
                                "Content-Location: instance\r\n\r\n";
    FILE* file = fopen(options.file.c_str(), "wb");
    if (file == nullptr)
    {
      perror(options.file.c_str());
      exit(1);
    }
    const size_t target = options.sizeMib * 1024 * 1024;
    size_t written = 0, parts = 0;
    while (written < target)
    {
      content[parts % content.size()] = static_cast<char>('A' + parts % 26);  // parts differ
      fwrite(headers.data(), 1, headers.size(), file);
      fwrite(content.data(), 1, content.size(), file);
      fwrite("\r\n", 1, 2, file);
      written += headers.size() + content.size() + 2;
      parts++;
    }
    const std::string closing = "--" + kBoundary + "--\r\n";
    fwrite(closing.data(), 1, closing.size(), file);
    fclose(file);
    return parts;
  }

  class Counter : public Morvane::MultipartStreamReader::IHandler
  {
  public:
    size_t parts = 0;
    size_t bytes = 0;
    unsigned char check = 0;

    void ProcessPart(const Morvane::MultipartStreamReader::HttpHeaders&, const void* part,
                     size_t size) override
    {
      parts++;
      bytes += size;
      check ^= static_cast<const unsigned char*>(part)[size / 2];
    }
  };

  // Reads the whole file in chunks, handing each to the consumer; milliseconds.
  template <typename Consumer>
  double ReadFile(const Options& options, Consumer consumer)
  {
    std::vector<char> chunk(options.chunkKib * 1024);
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(options.file.c_str(), O_RDONLY);
    if (fd < 0)
    {
      perror(options.file.c_str());
      exit(1);
    }
    for (;;)
    {
      const ssize_t count = read(fd, chunk.data(), chunk.size());
      if (count <= 0)
      {
        break;
      }
      consumer(chunk.data(), static_cast<size_t>(count));
    }
    close(fd);
    const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
    return elapsed.count();
  }

  long PeakResidentKib()
  {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
  }
}

int main(int argc, char* argv[])
{
  Options options;
  for (int i = 1; i < argc; i++)
  {
    if (strncmp(argv[i], "--file=", 7) == 0)
    {
      options.file = argv[i] + 7;
    }
    else if (strcmp(argv[i], "--keep") == 0)
    {
      options.keep = true;
    }
    else if (!ReadOption(options.sizeMib, argv[i], "--size-mib=") &&
             !ReadOption(options.partKib, argv[i], "--part-kib=") &&
             !ReadOption(options.chunkKib, argv[i], "--chunk-kib="))
    {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }

  const size_t expectedParts = WriteBody(options);
  const long residentBefore = PeakResidentKib();

  double plainBest = 1e300, readerBest = 1e300;
  long residentAfterPlain = 0;
  for (int round = 0; round < 3; round++)
  {
    size_t plainBytes = 0;
    unsigned char plainCheck = 0;
    const double plain = ReadFile(options, [&](const char* data, size_t size) {
      plainBytes += size;
      plainCheck ^= static_cast<unsigned char>(data[size / 2]);
    });
    plainBest = std::min(plainBest, plain);
    if (round == 0)
    {
      residentAfterPlain = PeakResidentKib();
    }

    Counter counter;
    Morvane::MultipartStreamReader reader(kBoundary);
    reader.SetHandler(counter);
    const double parsed =
      ReadFile(options, [&](const char* data, size_t size) { reader.AddChunk(data, size); });
    reader.CloseStream();
    readerBest = std::min(readerBest, parsed);
    if (counter.parts != expectedParts)
    {
      fprintf(stderr, "the reader found %zu parts of %zu\n", counter.parts, expectedParts);
      return 1;
    }
    if (round == 0)
    {
      printf("Body: %zu bytes in %zu parts of %zu KiB, read in chunks of %zu KiB (checks %u %u)\n",
             plainBytes, counter.parts, options.partKib, options.chunkKib, plainCheck,
             counter.check);
    }
  }
  const long residentAfterReader = PeakResidentKib();
  if (!options.keep)
  {
    unlink(options.file.c_str());
  }

  const double mib = static_cast<double>(options.sizeMib);
  printf(
    "Multipart reader %.0f ms (%.0f MiB/s), plain read %.0f ms (%.0f MiB/s), ratio reader/plain "
    "%.2f\n",
    readerBest, mib * 1000 / readerBest, plainBest, mib * 1000 / plainBest, readerBest / plainBest);
  printf(
    "Peak resident memory: %ld KiB before reading, %ld KiB after the plain reads, %ld KiB after "
    "the reader (%+ld KiB)\n",
    residentBefore, residentAfterPlain, residentAfterReader,
    residentAfterReader - residentAfterPlain);
  return 0;
}
