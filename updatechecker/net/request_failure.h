#ifndef UPDATECHECKER_NET_REQUEST_FAILURE_H_
#define UPDATECHECKER_NET_REQUEST_FAILURE_H_

namespace talvo {

// Why the last request did not bring its answer, as far as the client can
// tell the user.
struct RequestFailure {
  enum class Kind {
    kNone,
    kUnreachable,           // Name lookup or connection.
    kUntrustedCertificate,  // The server's certificate.
    // The server's certificate, for a cause the user can act on.
    kCertificateExpired,
    kCertificateNotYetValid,
    kCertificateOtherHost,  // Issued for another host name.
    kProxySignIn,           // The proxy still answered 407.
    kServerStatus,          // An HTTP error status; see |status|.
    kBrokeOff,              // The answer stopped before its end.
    kCancelled,             // The run is ending.
    kOther,
  };

  Kind kind = Kind::kNone;
  int status = 0;

  bool IsCertificate() const {
    return kind == Kind::kUntrustedCertificate ||
           kind == Kind::kCertificateExpired ||
           kind == Kind::kCertificateNotYetValid ||
           kind == Kind::kCertificateOtherHost;
  }
  bool operator==(const RequestFailure& other) const = default;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_REQUEST_FAILURE_H_
