// What differs for a Linux program: the machine it is for, the emulator that runs it where this
// kernel cannot, and the numbers by which that machine's kernel knows the reads of its input.
#pragma once

#include "harness/process.hpp"

#include <optional>
#include <string>

namespace harness {

// A Linux program for a machine of the build's table, run natively, or under its emulator
// where this kernel cannot start it; none for a header that is no such program's.
std::optional<Launch> linuxLaunch(const Binary& binary);
// Whether `number` is the system call read or readv of the machine whose programs start with
// `header` (a running process's binary).
bool readsInput(const std::string& header, long number);

} // namespace harness
