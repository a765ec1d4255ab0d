#ifndef UPDATECHECKER_NET_RESULT_CODES_H_
#define UPDATECHECKER_NET_RESULT_CODES_H_

namespace talvo {

// Result codes of the protocol, storage and network operations.
enum ResultCode : int {
  AU_OK = 0,
  AU_BUSY = 1,
  AU_ABORTED = -250,
  AU_ERROR = -252,
  AU_OUT_OF_MEMORY = -253,
  AU_INVALID_ARGUMENT = -254,
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_RESULT_CODES_H_
