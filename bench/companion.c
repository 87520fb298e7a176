/* A native stand-in for corvane-desk.exe on the host: says hello and exits. */
#include <stdio.h>

int main(void) {
  puts("companion started");
  return 0;
}
