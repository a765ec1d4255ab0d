/*
 * Judges the timestamp on one signer of Authenticode signed data. ReadTimestamp finds the first
 * unsigned attribute that is an RFC 3161 token or a PKCS #9 countersignature, and passes its DER
 * to JudgeToken or JudgeCountersignature. Each judge reads the stamped time and checks that what
 * was stamped is a hash of the signer's encrypted digest. It then verifies the stamp's own
 * signature, and checks the authority's chain against a fresh trust store whose verification time
 * is the stamp's time. A failure gives kRefused with a reason; success gives kCounts with that
 * time.
 */
#include "platform/crypto/authenticode_timestamp.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/ts.h>
#include <openssl/x509v3.h>

#include <vector>

#include "platform/crypto/openssl_util.h"

namespace platform {
namespace {

// Microsoft's attribute for an RFC 3161 token.
constexpr char kRfc3161TokenOid[] = "1.3.6.1.4.1.311.3.3.1";

// Empties OpenSSL's error queue before returning, so any reason drawn from that queue must be
// built first. In JudgeToken, TakeOpenSslError runs while the argument is evaluated, before this
// body.
Timestamp Refused(std::string refusal) {
  Timestamp stamp;
  stamp.state = Timestamp::State::kRefused;
  stamp.refusal = std::move(refusal);
  ERR_clear_error();
  return stamp;
}

Timestamp Counts(time_t time) {
  Timestamp stamp;
  stamp.state = Timestamp::State::kCounts;
  stamp.time = time;
  return stamp;
}

// What a timestamp must have stamped: the hash of the signature's
// encrypted digest.
bool HashOfSignature(PKCS7_SIGNER_INFO* signer,
                     const EVP_MD* md,
                     std::vector<unsigned char>* out) {
  unsigned int size = 0;
  // Sized for the largest digest, then shrunk to the length EVP_Digest reports, e.g. 32 bytes for
  // SHA-256. A null md, which is an algorithm OpenSSL cannot name, gives false, as does a missing
  // encrypted digest.
  out->resize(EVP_MAX_MD_SIZE);
  if (!md || !signer->enc_digest ||
      EVP_Digest(signer->enc_digest->data,
                 static_cast<size_t>(signer->enc_digest->length), out->data(),
                 &size, md, nullptr) != 1)
    return false;
  out->resize(size);
  return true;
}

// A store of the trusted roots that judges chains at |time|.
Owned<X509_STORE, X509_STORE_free> TrustStoreAt(time_t time) {
  Owned<X509_STORE, X509_STORE_free> store = NewTrustStore();
  // The time applies to every chain judged with this store, so a certificate valid at the stamp's
  // time passes after it has expired. A null store is returned as is, and callers refuse it.
  if (store)
    X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(store.get()), time);
  return store;
}

// Compares the imprint itself before asking OpenSSL to verify. The verify context gets only
// TS_VFY_SIGNATURE, so a genuine token copied from another signature is caught by this comparison
// alone.
Timestamp JudgeToken(const ASN1_STRING* der, PKCS7_SIGNER_INFO* signer) {
  const unsigned char* p = ASN1_STRING_get0_data(der);
  Owned<PKCS7, PKCS7_free> token(
      d2i_PKCS7(nullptr, &p, ASN1_STRING_length(der)));
  Owned<TS_TST_INFO, TS_TST_INFO_free> info(
      token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
  time_t time = 0;
  if (!info || !Asn1TimeToTime(TS_TST_INFO_get_time(info.get()), &time))
    return Refused("the timestamp token cannot be read");

  TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
  const ASN1_OCTET_STRING* stamped = TS_MSG_IMPRINT_get_msg(imprint);
  std::vector<unsigned char> expected;
  // The imprint names its own hash, so the signer's encrypted digest is hashed with whatever
  // algorithm the token used.
  if (!HashOfSignature(
          signer,
          EVP_get_digestbyobj(TS_MSG_IMPRINT_get_algo(imprint)->algorithm),
          &expected))
    return Refused("the timestamp's digest algorithm is unknown");
  // Compares byte for byte; a stamped value of another length is unequal.
  if (std::vector<unsigned char>(ASN1_STRING_get0_data(stamped),
                                 ASN1_STRING_get0_data(stamped) +
                                     ASN1_STRING_length(stamped)) != expected)
    return Refused("the timestamp is of another signature");

  // Its signature, and its authority's chain at the stamp's time with the
  // purpose of stamping time.
  Owned<TS_VERIFY_CTX, TS_VERIFY_CTX_free> context(TS_VERIFY_CTX_new());
  Owned<X509_STORE, X509_STORE_free> store = TrustStoreAt(time);
  if (!context || !store)
    return Refused("no certificate store");
  TS_VERIFY_CTX_set_flags(context.get(), TS_VFY_SIGNATURE);
  // The context frees the store from here on; release keeps Owned from freeing it a second time.
  TS_VERIFY_CTX_set_store(context.get(), store.release());  // Now its own.
  if (TS_RESP_verify_token(context.get(), token.get()) != 1)
    return Refused("the timestamp does not verify: " + TakeOpenSslError());
  return Counts(time);
}

// Both bits must be set, so a certificate with no extended key usage extension at all may not
// stamp time.
bool MayStampTime(X509* authority) {
  return (X509_get_extension_flags(authority) & EXFLAG_XKUSAGE) &&
         (X509_get_extended_key_usage(authority) & XKU_TIMESTAMP);
}

// The countersignature is a SignerInfo whose certificate is found by issuer and serial among the
// outer signed data's certificates. Its time comes from its signingTime attribute, and its
// authority must have timestamp usage and chain to the trusted roots at that time.
Timestamp JudgeCountersignature(const ASN1_STRING* der,
                                PKCS7* p7,
                                PKCS7_SIGNER_INFO* signer) {
  const unsigned char* p = ASN1_STRING_get0_data(der);
  Owned<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free> counter(
      d2i_PKCS7_SIGNER_INFO(nullptr, &p, ASN1_STRING_length(der)));
  if (!counter || !counter->issuer_and_serial || !counter->digest_alg)
    return Refused("the countersignature cannot be read");
  X509* authority = X509_find_by_issuer_and_serial(
      p7->d.sign->cert, counter->issuer_and_serial->issuer,
      counter->issuer_and_serial->serial);
  if (!authority)
    return Refused("the countersignature's certificate is missing");
  ASN1_TYPE* signing_time =
      PKCS7_get_signed_attribute(counter.get(), NID_pkcs9_signingTime);
  time_t time = 0;
  // UTCTime and GeneralizedTime are both accepted; the union's utctime member serves for either,
  // since both are ASN1_STRING.
  if (!signing_time ||
      (signing_time->type != V_ASN1_UTCTIME &&
       signing_time->type != V_ASN1_GENERALIZEDTIME) ||
      !Asn1TimeToTime(signing_time->value.utctime, &time))
    return Refused("the countersignature carries no time");

  // Its message digest attribute must be the hash of this signature's
  // encrypted digest, and its own signature must verify: OpenSSL checks
  // both over a digest BIO that has read that hash's input.
  const EVP_MD* md = EVP_get_digestbyobj(counter->digest_alg->algorithm);
  if (!md || !signer->enc_digest)
    return Refused("the countersignature's digest algorithm is unknown");
  Owned<BIO, BIO_free_all> digest(BIO_new(BIO_f_md()));
  BIO* input =
      BIO_new_mem_buf(signer->enc_digest->data, signer->enc_digest->length);
  // Until BIO_push links them, input is owned by no chain, so it is freed by hand here; after the
  // push, BIO_free_all on digest releases both.
  if (!digest || !input || BIO_set_md(digest.get(), md) != 1) {
    BIO_free(input);
    return Refused("out of memory");
  }
  BIO_push(digest.get(), input);
  unsigned char sink[256];
  // Draining the chain runs every byte of the encrypted digest through the digest BIO. Its context
  // then holds the hash that PKCS7_signatureVerify compares with the messageDigest attribute.
  while (BIO_read(digest.get(), sink, sizeof(sink)) > 0) {
  }
  if (PKCS7_signatureVerify(digest.get(), p7, counter.get(), authority) != 1) {
    // A digest-failure reason means the countersignature is sound but stamps some other digest, so
    // it is reported in the same words the token path uses.
    unsigned long code = ERR_peek_last_error();
    return Refused(ERR_GET_REASON(code) == PKCS7_R_DIGEST_FAILURE
                       ? "the timestamp is of another signature"
                       : "the countersignature does not verify");
  }

  if (!MayStampTime(authority))
    return Refused("the timestamp's authority may not stamp time");
  Owned<X509_STORE, X509_STORE_free> store = TrustStoreAt(time);
  Owned<X509_STORE_CTX, X509_STORE_CTX_free> context(X509_STORE_CTX_new());
  // The outer signed data's certificates serve as untrusted intermediates between the authority
  // and the roots.
  if (!store || !context ||
      X509_STORE_CTX_init(context.get(), store.get(), authority,
                          p7->d.sign->cert) != 1)
    return Refused("no certificate store");
  if (X509_verify_cert(context.get()) != 1)
    return Refused(
        std::string("the timestamp's authority is not trusted: ") +
        X509_verify_cert_error_string(X509_STORE_CTX_get_error(context.get())));
  return Counts(time);
}

}  // namespace

// Only the first token or countersignature attribute is judged, and any later one is ignored. When
// there is none, the default Timestamp is returned, whose state is kNone.
Timestamp ReadTimestamp(PKCS7* p7, PKCS7_SIGNER_INFO* signer) {
  Owned<ASN1_OBJECT, ASN1_OBJECT_free> token_type(
      OBJ_txt2obj(kRfc3161TokenOid, 1));
  STACK_OF(X509_ATTRIBUTE)* attributes = signer->unauth_attr;
  for (int i = 0; token_type && i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
    X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
    const ASN1_OBJECT* type = X509_ATTRIBUTE_get0_object(attribute);
    bool token = OBJ_cmp(type, token_type.get()) == 0;
    bool counter = OBJ_obj2nid(type) == NID_pkcs9_countersignature;
    if (!token && !counter)
      continue;
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
    // Both forms are DER SEQUENCEs, and their raw bytes are passed on to be decoded by the judge.
    if (!value || value->type != V_ASN1_SEQUENCE)
      return Refused("the timestamp cannot be read");
    return token ? JudgeToken(value->value.sequence, signer)
                 : JudgeCountersignature(value->value.sequence, p7, signer);
  }
  return Timestamp();
}

}  // namespace platform
