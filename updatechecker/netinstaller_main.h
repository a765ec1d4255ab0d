#ifndef UPDATECHECKER_NETINSTALLER_MAIN_H_
#define UPDATECHECKER_NETINSTALLER_MAIN_H_

namespace talvo {

// The program's entry point; returns 0 in every case.
int NetInstallerMain(int argc, const char* const* argv);

}  // namespace talvo

#endif  // UPDATECHECKER_NETINSTALLER_MAIN_H_
