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

Each package is a minimal PE32 file that is also a shell script: run through
/bin/sh it appends a line to the file named by TALVO_TEST_PACKAGE_LOG: the
count of its arguments, then each as " [arg]", then waits TALVO_TEST_PACKAGE_HOLD seconds
when that is set, and exits with TALVO_TEST_PACKAGE_EXIT (0 when unset).
"""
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
                "extendedKeyUsage=emailProtection\n")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("root.key"),
            "-out", p("root.pem"), "-days", "30", "-subj", "/CN=Zeph Test Root",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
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
    with open(p("ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca=test_ca\n[test_ca]\ndatabase=%s\nnew_certs_dir=%s\n"
                "serial=%s\ndefault_md=sha256\npolicy=any\n[any]\ncommonName=supplied\n"
                % (p("index.txt"), out, p("serial")))
    open(p("index.txt"), "w").close()
    with open(p("serial"), "w") as f:
        f.write("1000\n")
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
        subprocess.run(["osslsigncode", "sign", "-certs", chain, "-key", key, "-n", "Talvo Zeph",
                        "-h", "sha256", "-in", p("unsigned.exe"), "-out", p(name + ".exe")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
