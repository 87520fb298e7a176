#include "launcher/launcher.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  auto platform = orvex::makeSystemPlatform(argc, argv);
  const int status = orvex::runLaunch(*platform, platform->arguments());
  platform->exitProcess(status);
  return status;
}
