// What differs for a Linux program: its machine, from the build's table (cmake/machines.txt).
#include "platforms/linux.hpp"

#include <elf.h>

#include <cstddef>
#include <cstdint>

namespace harness {
namespace {

// A Linux machine, as its programs' ELF headers name it (class, e_machine and byte order): the
// emulator that runs its programs where this kernel does not, and the numbers by which its
// kernel knows the system calls read and readv. From the build's table of machines.
struct Machine {
    unsigned char elfClass;
    std::uint16_t machine;
    unsigned char byteOrder;
    const char* emulator;
    long read;
    long readv;
};
constexpr Machine machines[] = {
#include "machines.inc"
};

const Machine* machineOf(const std::string& header) {
    if (header.size() < sizeof(Elf32_Ehdr) || !header.starts_with(ELFMAG)) {
        return nullptr;
    }
    const auto low = static_cast<unsigned char>(header[offsetof(Elf32_Ehdr, e_machine)]);
    const auto high = static_cast<unsigned char>(header[offsetof(Elf32_Ehdr, e_machine) + 1]);
    const auto elfClass = static_cast<unsigned char>(header[EI_CLASS]);
    const auto byteOrder = static_cast<unsigned char>(header[EI_DATA]);
    constexpr int byteBits = 8;
    const auto machine = static_cast<std::uint16_t>(
        byteOrder == ELFDATA2MSB ? low << byteBits | high : high << byteBits | low);
    for (const auto& row : machines) {
        if (row.elfClass == elfClass && row.machine == machine && row.byteOrder == byteOrder) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

std::optional<Launch> linuxLaunch(const Binary& binary) {
    const Machine* machine = machineOf(binary.header);
    if (machine == nullptr) {
        return std::nullopt;
    }
    return Launch{.description = "natively, or under " + std::string(machine->emulator) +
                                 " where this kernel cannot",
                  .launcher = machine->emulator};
}

bool readsInput(const std::string& header, long number) {
    const Machine* machine = machineOf(header);
    return machine != nullptr && (number == machine->read || number == machine->readv);
}

namespace {

[[maybe_unused]] const bool added = addPlatform({.launch = linuxLaunch, .readsInput = readsInput});

} // namespace

} // namespace harness
