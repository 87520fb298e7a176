#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace orvex {

/// An in-memory platform: files, folders and variables are set up by the
/// test, and every operation the pass asks for is recorded in `calls` as one
/// line ("status <path>", "read <path>", "env <name>", "start <path>"). Names
/// the real platforms refuse (isRefusedName) are refused here too; `starts`
/// holds only the requests that started.
class FakePlatform : public Platform {
 public:
  std::vector<std::string> args{"orvex-launcher.exe"};
  std::map<std::string, std::string> files;        ///< path -> content
  std::set<std::string> folders;                   ///< existing folders
  std::map<std::string, ErrorCode> statusErrors;   ///< forced status results
  std::map<std::string, std::string> environment;  ///< exact names
  StartResult startResult{0, 4242};
  LocalTime now{2026, 3, 7, 9, 5, 4};

  std::vector<std::string> calls;
  std::vector<StartRequest> starts;
  std::string out;
  std::string err;
  int exitStatus = -1;

  std::vector<std::string> arguments() override { return args; }

  ErrorCode fileStatus(std::string_view path) override {
    calls.push_back("status " + std::string(path));
    if (isRefusedName(path)) return kErrorInvalidName;
    const std::string key(path);
    if (auto it = statusErrors.find(key); it != statusErrors.end()) {
      return it->second;
    }
    if (files.count(key) || folders.count(key)) return 0;
    return kErrorFileNotFound;
  }

  bool readWholeFile(std::string_view path, std::string* content) override {
    calls.push_back("read " + std::string(path));
    auto it = files.find(std::string(path));
    if (isRefusedName(path) || it == files.end()) return false;
    *content = it->second;
    return true;
  }

  std::string environmentValue(std::string_view name) override {
    calls.push_back("env " + std::string(name));
    auto it = environment.find(std::string(name));
    return it == environment.end() ? std::string() : it->second;
  }

  StartResult startProcess(const StartRequest& request) override {
    calls.push_back("start " + request.applicationPath);
    if (isRefusedName(request.applicationPath) ||
        isRefusedName(request.workingDirectory)) {
      return {kErrorInvalidName, 0};
    }
    starts.push_back(request);
    return startResult;
  }

  std::string systemErrorText(ErrorCode code) override {
    return "system error " + std::to_string(code);
  }

  void writeStdout(std::string_view text) override { out += text; }
  void writeStderr(std::string_view text) override { err += text; }
  LocalTime localTime() override { return now; }
  void exitProcess(int status) override { exitStatus = status; }
};

}  // namespace orvex
