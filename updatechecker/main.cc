/*
 * Entry point: passes the arguments to NetInstallerMain and exits with its result.
 */
#include "updatechecker/netinstaller_main.h"

int main(int argc, char** argv) {
  return talvo::NetInstallerMain(argc, argv);
}
