#include <string>
#include <vector>

#include "launcher/launcher.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = orvex::commandLineArguments(argc, argv);
  const int status = orvex::runLaunch(*orvex::makeSystemPlatform(), args);
  orvex::exitProcess(status);
}
