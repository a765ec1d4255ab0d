#!/usr/bin/env python3
"""Makes signed test packages for the installer's tests.

Usage: make_test_packages.py OUTDIR

Writes to OUTDIR:
  root.pem                  the test root certificate (trust it via SSL_CERT_FILE)
  unsigned.exe              the package without a signature
  good.exe                  signed by "Talvo Software AS" (code signing, chained to root)
  ltd.exe, lower.exe        signed by "Talvo Software AS Ltd" / "talvo software as"
  rogue.exe                 signed by a self-signed "Talvo Software AS" outside the root
  expired.exe               signed by an expired "Talvo Software AS"
  noeku.exe                 signed by "Talvo Software AS" without code-signing usage
  stamped.exe               signed by the expired one, stamped by the test
                            authority while it was valid
  stamped_other.exe         the same with another description: another
                            signature, whose stamp is its own
  stamped_late.exe          stamped after it expired
  stamped_foreign.exe       stamped by an authority of another root
  good_stamped.exe          good.exe's signer, stamped now

The root is valid from 2019 on, so that a chain can be judged at a
timestamp's time; the stamps come from osslsigncode's built-in authority
(RFC 3161 tokens), which, as OpenSSL's, will not sign without the
timeStamping usage.

Each package is a minimal PE32 file that is also a shell script: run through
/bin/sh it appends a line to the file named by TALVO_TEST_PACKAGE_LOG: the
count of its arguments, then each as " [arg]", then prints TALVO_TEST_PACKAGE_SAY
when that is set, waits TALVO_TEST_PACKAGE_HOLD seconds
when that is set, and exits with TALVO_TEST_PACKAGE_EXIT (0 when unset).
"""
import datetime
import os
import struct
import subprocess
import sys

PE_OFFSET = 0x200
SCRIPT = (b"'\n"
          b'if [ -n "$TALVO_TEST_PACKAGE_LOG" ]; then\n'
          b"  { printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; }"
          b' >> "$TALVO_TEST_PACKAGE_LOG"\n'
          b'fi\n'
          b'[ -z "$TALVO_TEST_PACKAGE_SAY" ] || echo "$TALVO_TEST_PACKAGE_SAY"\n'
          b'[ -z "$TALVO_TEST_PACKAGE_HOLD" ] || sleep "$TALVO_TEST_PACKAGE_HOLD"\n'
          b'exit "${TALVO_TEST_PACKAGE_EXIT:-0}"\n')


def make_pe(script=SCRIPT):
    """A PE32 file that /bin/sh runs as |script| (which must start with "'\\n")."""
    dos = bytearray(b"MZqFpD='\n")
    dos += b"#" * (0x3C - len(dos))
    dos += struct.pack("<I", PE_OFFSET)
    assert len(dos) == 64
    body = bytes(dos) + script
    assert len(body) <= PE_OFFSET, "the script does not fit before the PE header"
    body += b"\n" * (PE_OFFSET - len(body))
    coff = struct.pack("<HHIIIHH", 0x014C, 1, 0, 0, 0, 224, 0x0102)
    optional = struct.pack("<HBBIIIIII", 0x10B, 0, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x2000)
    optional += struct.pack("<IIIHHHHHHIIIIHHIIIIII", 0x400000, 0x1000, 0x200, 4, 0, 0, 0,
                            4, 0, 0, 0x2000, 0x400, 0, 2, 0, 0x100000, 0x1000, 0x100000,
                            0x1000, 0, 16)
    optional += b"\0" * (16 * 8)
    assert len(optional) == 224
    section = struct.pack("<8sIIIIIIHHI", b".text", 0x200, 0x1000, 0x200, 0x400, 0, 0, 0, 0,
                          0x60000020)
    headers = body + b"PE\0\0" + coff + optional + section
    headers += b"\0" * (0x400 - len(headers))
    code = b"\xc3" + b"\0" * 0x1FF
    return headers + code


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    ext = p("ext.cnf")
    with open(ext, "w") as f:
        f.write("[root]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                "subjectKeyIdentifier=hash\n"
                "[codesign]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n"
                "[noeku]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=emailProtection\n"
                "[tsa]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=critical,timeStamping\n")
    with open(p("ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca=test_ca\n[test_ca]\ndatabase=%s\nnew_certs_dir=%s\n"
                "serial=%s\ndefault_md=sha256\npolicy=any\n[any]\ncommonName=supplied\n"
                % (p("index.txt"), out, p("serial")))
    open(p("index.txt"), "w").close()
    with open(p("serial"), "w") as f:
        f.write("1000\n")
    soon = (datetime.datetime.utcnow() + datetime.timedelta(days=30)).strftime("%Y%m%d%H%M%SZ")

    def issue(name, subject, section, issuer="root", start="20190101000000Z", end=soon):
        """A key and certificate NAME.key, NAME.pem; a root when |issuer| is None."""
        key, csr, cert = p(name + ".key"), p(name + ".csr"), p(name + ".pem")
        openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                "-subj", subject)
        signer = ["-selfsign", "-keyfile", key] if issuer is None else [
            "-cert", p(issuer + ".pem"), "-keyfile", p(issuer + ".key")]
        openssl("ca", "-batch", "-config", p("ca.cnf"), *signer, "-in", csr, "-out", cert,
                "-notext", "-startdate", start, "-enddate", end, "-extfile", ext,
                "-extensions", section)

    issue("root", "/CN=Zeph Test Root", "root", issuer=None)
    issue("tsa", "/CN=Zeph Test Time Stamps", "tsa")
    issue("foreign_root", "/CN=Foreign Root", "root", issuer=None)
    issue("tsa_foreign", "/CN=Foreign Time Stamps", "tsa", issuer="foreign_root")
    leaves = {
        "good": ("/O=Talvo/CN=Talvo Software AS", "codesign", "root", None),
        "ltd": ("/CN=Talvo Software AS Ltd", "codesign", "root", None),
        "lower": ("/CN=talvo software as", "codesign", "root", None),
        "rogue": ("/CN=Talvo Software AS", "codesign", "self", None),
        "expired": ("/CN=Talvo Software AS", "codesign", "root", "expired"),
        "noeku": ("/CN=Talvo Software AS", "noeku", "root", None),
    }
    with open(p("unsigned.exe"), "wb") as f:
        f.write(make_pe())
    for serial, (name, (subject, section, issuer, special)) in enumerate(leaves.items(), 2):
        key, csr, cert = p(name + ".key"), p(name + ".csr"), p(name + ".pem")
        openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
                "-subj", subject)
        if issuer == "self":
            sign = ["-signkey", key]
        else:
            sign = ["-CA", p("root.pem"), "-CAkey", p("root.key"), "-set_serial", str(serial)]
        if special == "expired":
            # Valid only in January 2020.
            openssl("ca", "-batch", "-config", p("ca.cnf"), "-cert", p("root.pem"), "-keyfile",
                    p("root.key"), "-in", csr, "-out", cert, "-notext", "-startdate",
                    "20200101000000Z", "-enddate", "20200201000000Z", "-extfile", ext,
                    "-extensions", section)
        else:
            openssl("x509", "-req", "-in", csr, *sign, "-out", cert, "-days", "30",
                    "-extfile", ext, "-extensions", section)
        chain = p(name + ".chain.pem")
        with open(chain, "w") as f:
            f.write(open(cert).read())
        sign_package(p, name, name)

    in_validity = str(int(datetime.datetime(2020, 1, 15, tzinfo=datetime.timezone.utc)
                          .timestamp()))
    now = str(int(datetime.datetime.now(datetime.timezone.utc).timestamp()))
    stamped = {
        "stamped": ("expired", "tsa", in_validity, "Talvo Zeph"),
        "stamped_other": ("expired", "tsa", in_validity, "Another Description"),
        "stamped_late": ("expired", "tsa", now, "Talvo Zeph"),
        "stamped_foreign": ("expired", "tsa_foreign", in_validity, "Talvo Zeph"),
        "good_stamped": ("good", "tsa", now, "Talvo Zeph"),
    }
    for name, (signer, authority, time, description) in stamped.items():
        issuer = "foreign_root" if authority == "tsa_foreign" else "root"
        chain = p(authority + ".chain.pem")
        with open(chain, "w") as f:
            f.write(open(p(authority + ".pem")).read() + open(p(issuer + ".pem")).read())
        sign_package(p, signer, name, description,
                     ["-TSA-certs", chain, "-TSA-key", p(authority + ".key"), "-TSA-time", time])


def sign_package(p, signer, name, description="Talvo Zeph", extra=()):
    subprocess.run(["osslsigncode", "sign", "-certs", p(signer + ".chain.pem"), "-key",
                    p(signer + ".key"), "-n", description, "-h", "sha256", *extra,
                    "-in", p("unsigned.exe"), "-out", p(name + ".exe")],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
