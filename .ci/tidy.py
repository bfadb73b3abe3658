"""clang-tidy over each FILE, with its command from BUILD's compile_commands.json, side by side.

    tidy.py BUILD CACHE JOBS FILE...

A file that passed before is not checked again while every input of that check is the same: the
clang-tidy program, the configuration, the file's compile command and every file that its
compile reads (the compiler's own list of them, system headers included), byte for byte. CACHE
holds one empty file for each such passing set of inputs, named by their hash; a finding is
never kept. Fails if any file has a finding.
"""

import concurrent.futures
import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys


def tool_hash():
    program = os.path.realpath(shutil.which("clang-tidy"))
    digest = hashlib.sha256()
    with open(program, "rb") as binary:
        digest.update(binary.read())
    digest.update(subprocess.run(["clang-tidy", "--version"], capture_output=True, check=True).stdout)
    with open(".clang-tidy", "rb") as config:
        digest.update(config.read())
    return digest.hexdigest()


def inputs(entry):
    """The files that the compile of ENTRY reads, as its compiler lists them."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    command, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        elif word != "-c":
            command.append(word)
    listed = subprocess.run(command + ["-M", "-MF", "-"], cwd=entry["directory"], capture_output=True,
                            text=True, check=True).stdout
    return [os.path.join(entry["directory"], word) for word in listed.replace("\\\n", " ").split()[1:]]


def key(base, entries):
    digest = hashlib.sha256(base.encode())
    for entry in entries:
        digest.update(json.dumps(entry, sort_keys=True).encode())
        for path in inputs(entry):
            digest.update(path.encode() + b"\0")
            with open(path, "rb") as source:
                digest.update(hashlib.sha256(source.read()).digest())
    return digest.hexdigest()


def check(build, cache, base, path, entries):
    """What clang-tidy found in PATH (None if nothing), and whether it passed before with the same
    inputs. It checks the file once for each of its compile commands."""
    mark = os.path.join(cache, key(base, entries))
    if os.path.exists(mark):
        return None, True
    ran = subprocess.run(["clang-tidy", "-p", build, "--quiet", path], capture_output=True, text=True)
    # Each file's count of the warnings that it hid (in system headers) is noise.
    said = "".join(line for line in (ran.stdout + ran.stderr).splitlines(keepends=True)
                   if not line.rstrip().endswith("warnings generated.")
                   and not line.rstrip().endswith("warning generated."))
    if ran.returncode != 0 or said.strip():
        return said or f"clang-tidy ended with {ran.returncode}\n", False
    open(mark, "w").close()
    return None, False


def main(build, cache, jobs, *files):
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(build, "compile_commands.json")) as database:
        commands = json.load(database)
    base = tool_hash()
    failed = kept = 0

    def checked(path):
        entries = [entry for entry in commands
                   if os.path.realpath(os.path.join(entry["directory"], entry["file"])) == os.path.realpath(path)]
        if not entries:
            return f"{path}: not in {build}/compile_commands.json\n", False
        return check(build, cache, base, path, entries)

    with concurrent.futures.ThreadPoolExecutor(int(jobs)) as pool:
        for found, before in pool.map(checked, files):
            if found is not None:
                failed += 1
                sys.stdout.write(found)
            kept += before
    print(f"clang-tidy: {len(files)} files, {failed} with findings, {kept} passed before with the same inputs")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
