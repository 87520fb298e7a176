#pragma once

#include <string>
#include <vector>

namespace orvex::testing {

/// What a finished child left behind.
struct ProcessResult {
  int exitStatus = -1;  ///< exit code, or -1 when it did not exit normally
  std::string out;      ///< everything it wrote to standard output
  std::string err;      ///< everything it wrote to standard error
  std::string outPath;  ///< file that received standard output
  std::string errPath;  ///< file that received standard error
};

/// Runs `argv` with exactly `environment` ("NAME=value" entries) in folder
/// `cwd` and waits for it. Output goes to files "out" and "err" in
/// `captureDir`, not pipes, so a grandchild that keeps them open cannot hold
/// the call up. `leakFd` >= 0 is left open and inheritable in the child, to
/// show whether the child passes it on.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         const std::string& cwd, const std::string& captureDir,
                         int leakFd = -1);

/// The contents of the file at `path`, or the empty text.
std::string readFile(const std::string& path);

/// A fresh folder under the system's temporary folder, removed with its
/// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace orvex::testing
