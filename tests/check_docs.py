#!/usr/bin/env python3
"""Fails, saying where, when --help, the manual page and the README disagree
on the switches a user is told about or on the exit codes and their
meanings.

Usage: check_docs.py PROGRAM MANUAL_PAGE README
"""
import re
import subprocess
import sys

SWITCH = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")


def squeeze(text):
    return " ".join(text.split())


def from_help(program):
    text = subprocess.run([program, "--help"], capture_output=True, text=True,
                          check=True).stdout
    switches, codes, code = set(), {}, None
    in_codes = False
    for line in text.splitlines():
        if line.startswith("Exit codes"):
            in_codes = True
            continue
        if not in_codes and re.match(r"^  -", line):
            switches.update(SWITCH.findall(re.split(r"\s{2,}", line.strip())[0]))
        elif in_codes:
            entry = re.match(r"^  (\d+)  (.*)", line)
            if entry:
                code = entry.group(1)
                codes[code] = entry.group(2)
            elif code and re.match(r"^     \S", line):
                codes[code] += " " + line.strip()
            else:
                code = None
    return switches, {k: squeeze(v) for k, v in codes.items()}


def from_manual(path):
    text = open(path, encoding="utf-8").read().replace("\\-", "-")
    sections = re.split(r"^\.SH ", text, flags=re.M)
    switches, codes = set(), {}
    for section in sections:
        title, _, body = section.partition("\n")
        items = re.split(r"^\.TP\n", body, flags=re.M)[1:]
        for item in items:
            head, _, rest = item.partition("\n")
            rest = re.split(r"^\.(?:SH|PP)", rest, flags=re.M)[0]
            if title.strip() == "OPTIONS":
                switches.update(SWITCH.findall(head))
            elif title.strip() == '"EXIT STATUS"' or title.strip() == "EXIT STATUS":
                code = head.replace(".B", "").strip()
                codes[code] = squeeze(rest)
    return switches, codes


def from_readme(path):
    text = open(path, encoding="utf-8").read()
    switches, codes = set(), {}
    def section(name):
        match = re.search(r"^### " + name + r"\n(.*?)(?=^#)", text, re.M | re.S)
        return match.group(1) if match else ""
    for row in re.findall(r"^\| (`-.*?) \|", section("Switches"), re.M):
        switches.update(SWITCH.findall(row))
    for code, meaning in re.findall(r"^\| (\d+) \| (.*?) \|$", section("Exit codes"), re.M):
        codes[code] = squeeze(meaning)
    return switches, codes


def main():
    program, manual, readme = sys.argv[1:4]
    sources = {"--help": from_help(program), "the manual page": from_manual(manual),
               "the README": from_readme(readme)}
    failures = []
    reference_switches, reference_codes = sources["--help"]
    if not reference_switches or not reference_codes:
        failures.append("--help lists no switches or no exit codes")
    for name, (switches, codes) in sources.items():
        if switches != reference_switches:
            failures.append(f"{name} lists switches {sorted(switches)}, --help "
                            f"{sorted(reference_switches)}")
        for code in sorted(set(codes) | set(reference_codes)):
            if codes.get(code) != reference_codes.get(code):
                failures.append(f"exit code {code}: {name} says {codes.get(code)!r}, "
                                f"--help {reference_codes.get(code)!r}")
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"--help, the manual page and the README agree on {len(reference_switches)} "
          f"switches and {len(reference_codes)} exit codes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
