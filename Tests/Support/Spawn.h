// What the tests and benchmarks that start programs share.

#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace TestSupport
{
  // Starts the program (looked up on PATH unless the first argument is a path) with its output
  // and errors to the open file `output`, in `workingDirectory` when not empty. The child exits
  // with 126 when it cannot change folder, 127 when the program cannot be started.
  inline pid_t Spawn(const std::vector<std::string>& arguments, int output,
                     const std::string& workingDirectory = "")
  {
    const pid_t pid = fork();
    if (pid == 0)
    {
      if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
      {
        _exit(126);
      }
      dup2(output, 1);
      dup2(output, 2);
      std::vector<char*> argv;
      for (const std::string& argument : arguments)
      {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // The same with the output to a file that it empties first; the file is closed in this process
  // once the child has it.
  inline pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logPath,
                     const std::string& workingDirectory = "")
  {
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = Spawn(arguments, log, workingDirectory);
    if (log >= 0)
    {
      close(log);
    }
    return pid;
  }
}
