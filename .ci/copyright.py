"""Checks a .deb's copyright file as a reader of its format (Debian's python3-debian) reads it.

    copyright.py COPYRIGHT LICENSE NAME...

The program usr/bin/namesort is under every licence NAME (namesort's own, Expat, first), each of
them has a paragraph with its text, and Expat's text is LICENSE's, from its permission on.
"""

import sys

from debian.copyright import Copyright


def words(text):
    return " ".join(line.strip() for line in text.split("\n") if line.strip() != ".").split()


def main(path, licence_file, *names):
    with open(path, encoding="utf-8") as file:
        copyright = Copyright(file, strict=True)
    problems = []
    program = copyright.find_files_paragraph("usr/bin/namesort")
    given = program.license.synopsis.split(" and ") if program else []
    if sorted(given) != sorted(names):
        problems.append(f"usr/bin/namesort is under {given}, not {list(names)}")
    texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
    for name in names:
        if not texts.get(name, "").strip():
            problems.append(f"no paragraph holds the text of {name}")
    with open(licence_file, encoding="utf-8") as file:
        licence = file.read()
    permission = licence[licence.index("Permission"):]
    if words(texts.get("Expat", "")) != words(permission):
        problems.append(f"the text of Expat is not {licence_file}'s, from its permission on")
    for problem in problems:
        print(f"{path}: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
