"""Points a Windows program's load configuration entry (the PE data directory's entry 10) at
its _load_config_used object, as MSVC's linker and newer GNU linkers do by themselves; the GNU
linker of Debian 12's mingw-w64 leaves the entry empty. Without it Windows never reads the
object's DependentLoadFlags.

Usage: set_load_configuration.py <program.exe> <nm of the toolchain>
The object's address comes from the program's symbol table (nm); its size is the object's own
first field, as the PE format defines it.
"""
import struct
import subprocess
import sys

LOAD_CONFIG_ENTRY = 10


def fail(message):
    sys.exit(f"cannot set the load configuration of '{sys.argv[1]}': {message}")


def symbol_address(program, nm, name):
    listing = subprocess.run([nm, program], capture_output=True, text=True)
    if listing.returncode != 0:
        fail(f"{nm} failed: {listing.stderr.strip()}")
    for line in listing.stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[2] == name:
            return int(fields[0], 16)
    fail(f"it has no symbol {name}")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: set_load_configuration.py <program.exe> <nm of the toolchain>")
    program, nm = sys.argv[1], sys.argv[2]
    address = symbol_address(program, nm, "_load_config_used")
    with open(program, "r+b") as image:
        data = bytearray(image.read())
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[:2] != b"MZ" or data[pe:pe + 4] != b"PE\0\0":
            fail("it is not a PE program")
        section_count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x20B:
            fail("it is not a 64-bit program")
        image_base = struct.unpack_from("<Q", data, optional + 24)[0]
        entry = optional + 112 + 8 * LOAD_CONFIG_ENTRY
        rva = address - image_base
        # The object's file offset, through the section that holds it.
        sections = optional + optional_size
        for index in range(section_count):
            virtual_size, virtual_address, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, sections + 40 * index + 8)
            if virtual_address <= rva < virtual_address + min(virtual_size, raw_size):
                size = struct.unpack_from("<I", data, raw_offset + rva - virtual_address)[0]
                break
        else:
            fail("no section holds _load_config_used")
        struct.pack_into("<II", data, entry, rva, size)
        image.seek(0)
        image.write(data)


if __name__ == "__main__":
    main()
