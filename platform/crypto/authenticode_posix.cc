#include "platform/crypto/authenticode.h"

#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/crypto/authenticode_timestamp.h"
#include "platform/crypto/openssl_util.h"
#include "platform/crypto/pe_layout.h"

namespace platform {
namespace {

constexpr char kIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";

void FreeX509Stack(STACK_OF(X509) * stack) {
  sk_X509_free(stack);
}
void FreeBioChain(BIO* bio) {
  BIO_free_all(bio);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      close(fd);
  }
};

bool ReadAt(int fd, uint64_t offset, void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got <= 0)
      return false;
    bytes += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

uint32_t LittleEndian(const unsigned char* b, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;)
    value = (value << 8) | b[i];
  return value;
}

// The Authenticode hash: the whole file but the checksum, the certificate
// table's directory entry and the table itself.
bool HashFile(int fd,
              const PeLayout& layout,
              const EVP_MD* md,
              std::vector<unsigned char>* out) {
  Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1)
    return false;
  PeHashedRange ranges[kPeHashedRanges];
  GetPeHashedRanges(layout, ranges);
  std::vector<unsigned char> buffer(256 * 1024);
  for (auto [begin, end] : ranges) {
    while (begin < end) {
      size_t chunk =
          static_cast<size_t>(std::min<uint64_t>(end - begin, buffer.size()));
      if (!ReadAt(fd, begin, buffer.data(), chunk) ||
          EVP_DigestUpdate(context.get(), buffer.data(), chunk) != 1) {
        return false;
      }
      begin += chunk;
    }
  }
  unsigned int size = 0;
  out->resize(EVP_MAX_MD_SIZE);
  if (EVP_DigestFinal_ex(context.get(), out->data(), &size) != 1)
    return false;
  out->resize(size);
  return true;
}

// The indirect data: its value bytes (what the signature covers) and the
// digest it carries with that digest's algorithm.
struct IndirectData {
  const unsigned char* value = nullptr;
  long value_size = 0;
  const EVP_MD* md = nullptr;
  std::vector<unsigned char> digest;
};

bool ReadIndirectData(PKCS7* p7, IndirectData* data, std::string* error) {
  *error = "not Authenticode signed data";
  if (!PKCS7_type_is_signed(p7) || !p7->d.sign || !p7->d.sign->contents)
    return false;
  PKCS7* contents = p7->d.sign->contents;
  Owned<ASN1_OBJECT, ASN1_OBJECT_free> expected(
      OBJ_txt2obj(kIndirectDataOid, 1));
  if (!expected || !contents->type ||
      OBJ_cmp(contents->type, expected.get()) != 0 || !contents->d.other ||
      contents->d.other->type != V_ASN1_SEQUENCE) {
    return false;
  }
  ASN1_STRING* sequence = contents->d.other->value.sequence;
  const unsigned char* p = ASN1_STRING_get0_data(sequence);
  long length = 0;
  int tag = 0, klass = 0;
  long total = ASN1_STRING_length(sequence);
  const unsigned char* start = p;
  if (ASN1_get_object(&p, &length, &tag, &klass, total) & 0x80 ||
      tag != V_ASN1_SEQUENCE)
    return false;
  data->value = p;
  data->value_size = length;
  const unsigned char* end = p + length;
  if (end > start + total)
    return false;
  // The first member (the kind of file) is skipped.
  long member_length = 0;
  if (ASN1_get_object(&p, &member_length, &tag, &klass, end - p) & 0x80)
    return false;
  p += member_length;
  // DigestInfo ::= SEQUENCE { AlgorithmIdentifier, OCTET STRING }
  if (p >= end ||
      ASN1_get_object(&p, &member_length, &tag, &klass, end - p) & 0x80 ||
      tag != V_ASN1_SEQUENCE) {
    return false;
  }
  const unsigned char* info_end = p + member_length;
  Owned<X509_ALGOR, X509_ALGOR_free> algorithm(
      d2i_X509_ALGOR(nullptr, &p, info_end - p));
  Owned<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free> digest(
      d2i_ASN1_OCTET_STRING(nullptr, &p, info_end - p));
  if (!algorithm || !digest)
    return false;
  data->md = EVP_get_digestbyobj(algorithm->algorithm);
  if (!data->md) {
    *error = "unknown digest algorithm";
    return false;
  }
  const unsigned char* bytes = ASN1_STRING_get0_data(digest.get());
  data->digest.assign(bytes, bytes + ASN1_STRING_length(digest.get()));
  return true;
}

std::string SimpleDisplayName(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  for (int nid : {NID_commonName, NID_organizationalUnitName,
                  NID_organizationName, NID_pkcs9_emailAddress}) {
    int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0)
      continue;
    unsigned char* utf8 = nullptr;
    int size = ASN1_STRING_to_UTF8(
        &utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (size < 0)
      continue;
    std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(size));
    OPENSSL_free(utf8);
    return name;
  }
  return std::string();
}

// The signer's chain is judged when a timestamp that counts says the
// signing happened, else now: a certificate that has since expired does
// not undo a signature made while it was valid.
bool VerifySignerCertificate(PKCS7* p7,
                             X509* signer,
                             const Timestamp& stamp,
                             std::string* error) {
  Owned<X509_STORE, X509_STORE_free> store = NewTrustStore();
  Owned<X509_STORE_CTX, X509_STORE_CTX_free> context(X509_STORE_CTX_new());
  if (!store || !context ||
      X509_STORE_CTX_init(context.get(), store.get(), signer,
                          p7->d.sign->cert) != 1) {
    *error = "no certificate store";
    return false;
  }
  X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_ANY);
  bool stamped = stamp.state == Timestamp::State::kCounts;
  if (stamped) {
    time_t time = stamp.time;
    if (X509_cmp_time(X509_get0_notBefore(signer), &time) > 0 ||
        X509_cmp_time(X509_get0_notAfter(signer), &time) < 0) {
      *error =
          "the signer is not trusted: the timestamp lies outside its "
          "certificate's validity";
      return false;
    }
    X509_STORE_CTX_set_time(context.get(), 0, stamp.time);
  }
  if (X509_verify_cert(context.get()) != 1) {
    *error =
        std::string("the signer is not trusted: ") +
        X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get()));
    if (stamp.state == Timestamp::State::kRefused)
      *error += " (its timestamp does not count: " + stamp.refusal + ")";
    return false;
  }
  bool code_signing = (X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) &&
                      (X509_get_extended_key_usage(signer) & XKU_CODE_SIGN);
  bool digital_signature = X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE;
  if (!code_signing || !digital_signature) {
    *error = "the signer's certificate does not allow code signing";
    return false;
  }
  return true;
}

// The signature over the indirect data, by exactly one signer whose
// certificate is trusted for code signing.
bool VerifySignedData(PKCS7* p7,
                      const IndirectData& indirect,
                      std::string* signer_name,
                      std::string* error) {
  if (sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(p7)) != 1) {
    *error = "not exactly one signer";
    return false;
  }
  // Authenticode signs with a single digest algorithm. More would also leave
  // PKCS7_verify's extra digest BIOs attached to our content BIO.
  if (sk_X509_ALGOR_num(p7->d.sign->md_algs) != 1) {
    *error = "not exactly one digest algorithm";
    return false;
  }
  // The memory BIO sits under a buffer BIO: given a memory BIO, PKCS7_verify
  // makes its own copy and loses it when the signature names a digest it
  // cannot set up.
  Owned<BIO, FreeBioChain> content(BIO_new(BIO_f_buffer()));
  BIO* memory =
      BIO_new_mem_buf(indirect.value, static_cast<int>(indirect.value_size));
  if (!content || !memory) {
    BIO_free(memory);
    *error = "out of memory";
    return false;
  }
  BIO_push(content.get(), memory);
  if (PKCS7_verify(p7, nullptr, nullptr, content.get(), nullptr,
                   PKCS7_NOVERIFY | PKCS7_BINARY) != 1) {
    *error = "the signature does not verify";
    return false;
  }
  Owned<STACK_OF(X509), FreeX509Stack> signers(
      PKCS7_get0_signers(p7, nullptr, 0));
  X509* signer = signers && sk_X509_num(signers.get()) > 0
                     ? sk_X509_value(signers.get(), 0)
                     : nullptr;
  if (!signer) {
    *error = "no signer certificate";
    return false;
  }
  Timestamp stamp = ReadTimestamp(
      p7, sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0));
  if (!VerifySignerCertificate(p7, signer, stamp, error))
    return false;
  if (signer_name)
    *signer_name = SimpleDisplayName(signer);
  return true;
}

// The package file, open, with its size.
struct PackageFile {
  Fd fd;
  uint64_t size = 0;

  bool Open(const std::filesystem::path& file, std::string* error) {
    fd.fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd.fd < 0 || fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      *error = "cannot read the file";
      return false;
    }
    size = static_cast<uint64_t>(info.st_size);
    return true;
  }
};

using ImageDigestFunction =
    std::function<bool(const EVP_MD* md, std::vector<unsigned char>* out)>;

constexpr uint32_t kCertificateRevision1 = 0x0100;
constexpr uint32_t kCertificateRevision2 = 0x0200;
constexpr uint32_t kCertificateTypePkcsSignedData = 0x0002;
constexpr uint32_t kCertificateTypeLast = 0x0004;  // TS_STACK_SIGNED.
constexpr size_t kCertificateHeaderSize = 8;

// The table is a sequence of WIN_CERTIFICATE entries that tiles it
// exactly, each starting where the one before ends, rounded up to a
// multiple of 8; anything else would let unsigned bytes ride in a file that
// verifies. Only the first entry's signature is judged, but every entry
// must be well formed.
bool CheckCertificateTable(const std::vector<unsigned char>& table,
                           std::string* error) {
  size_t at = 0;
  while (true) {
    std::string where = " at offset " + std::to_string(at);
    if (table.size() - at < kCertificateHeaderSize) {
      *error = "malformed certificate table: an entry is cut short" + where;
      return false;
    }
    uint32_t length = LittleEndian(table.data() + at, 4);
    uint32_t revision = LittleEndian(table.data() + at + 4, 2);
    uint32_t type = LittleEndian(table.data() + at + 6, 2);
    if (length < kCertificateHeaderSize || length > table.size() - at) {
      *error = "malformed certificate table: an entry's length of " +
               std::to_string(length) + where + " does not fit";
      return false;
    }
    if ((revision != kCertificateRevision1 &&
         revision != kCertificateRevision2) ||
        type == 0 || type > kCertificateTypeLast) {
      *error =
          "malformed certificate table: an entry of unknown revision "
          "or type" +
          where;
      return false;
    }
    if (at == 0 && (revision != kCertificateRevision2 ||
                    type != kCertificateTypePkcsSignedData)) {
      *error =
          "malformed certificate table: the first entry is not "
          "Authenticode signed data";
      return false;
    }
    size_t padded = (static_cast<size_t>(length) + 7) & ~size_t{7};
    // The last entry ends the table, with or without its padding.
    if (at + length == table.size() || at + padded == table.size())
      return true;
    if (padded > table.size() - at) {
      *error =
          "malformed certificate table: bytes follow the last entry" + where;
      return false;
    }
    at += padded;
  }
}

// The PKCS #7 signed data inside the certificate table's first entry.
Owned<PKCS7, PKCS7_free> ReadSignedData(const std::vector<unsigned char>& table,
                                        std::string* error) {
  if (!CheckCertificateTable(table, error))
    return nullptr;
  uint32_t length = LittleEndian(table.data(), 4);
  const unsigned char* der = table.data() + 8;
  Owned<PKCS7, PKCS7_free> p7(d2i_PKCS7(nullptr, &der, length - 8));
  if (!p7)
    *error = "the signature is not PKCS #7";
  return p7;
}

// Checks the signature in |table| over the image whose hash
// |image_digest| gives for the algorithm the signature names.
bool VerifyTable(const std::vector<unsigned char>& table,
                 const ImageDigestFunction& image_digest,
                 std::string* signer_name,
                 std::string* error) {
  Owned<PKCS7, PKCS7_free> p7 = ReadSignedData(table, error);
  if (!p7)
    return false;
  IndirectData indirect;
  if (!ReadIndirectData(p7.get(), &indirect, error))
    return false;

  std::vector<unsigned char> digest;
  if (!image_digest(indirect.md, &digest)) {
    *error = "cannot read the file";
    return false;
  }
  if (digest != indirect.digest) {
    *error = "the file does not match its signature";
    return false;
  }
  return VerifySignedData(p7.get(), indirect, signer_name, error);
}

// The check of |package| as it lies on disk.
bool VerifyFile(const PackageFile& package,
                std::string* signer_name,
                std::string* error) {
  auto read = [&package](uint64_t offset, void* out, size_t size) {
    return ReadAt(package.fd.fd, offset, out, size);
  };
  PeLayout layout;
  if (!ReadPeLayout(read, package.size, &layout, error))
    return false;
  std::vector<unsigned char> table(static_cast<size_t>(layout.table_size));
  if (!ReadAt(package.fd.fd, layout.table_offset, table.data(), table.size())) {
    *error = "malformed certificate entry";
    return false;
  }
  auto image_digest = [&](const EVP_MD* md, std::vector<unsigned char>* out) {
    return HashFile(package.fd.fd, layout, md, out);
  };
  return VerifyTable(table, image_digest, signer_name, error);
}

// |image|, when given, describes the bytes as they were followed on arrival.
bool VerifyPackage(const std::filesystem::path& file,
                   const SignedImage* image,
                   std::string* signer_name,
                   std::string* error) {
  std::string ignored;
  if (!error)
    error = &ignored;
  PackageFile package;
  if (!package.Open(file, error))
    return false;
  // Not the bytes that were followed: the file speaks for itself.
  if (!image || package.size != image->size)
    return VerifyFile(package, signer_name, error);
  auto image_digest = [&](const EVP_MD* md, std::vector<unsigned char>* out) {
    if (EVP_MD_get_type(md) == NID_sha256) {
      *out = image->sha256_image_digest;
      return true;
    }
    return HashFile(package.fd.fd, image->layout, md, out);
  };
  return VerifyTable(image->table, image_digest, signer_name, error);
}

}  // namespace

bool VerifyAuthenticodeSignature(const std::filesystem::path& file,
                                 std::string* signer_name,
                                 std::string* error) {
  return VerifyPackage(file, nullptr, signer_name, error);
}

bool VerifyAuthenticodeSignature(const std::filesystem::path& file,
                                 const SignedImage& image,
                                 std::string* signer_name,
                                 std::string* error) {
  return VerifyPackage(file, &image, signer_name, error);
}

}  // namespace platform
