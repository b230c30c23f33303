"""Points a Windows program's load configuration entry (the PE data directory's entry 10) at
its _load_config_used object, as MSVC's linker and newer GNU linkers do by themselves; the GNU
linker of Debian 12's mingw-w64 leaves the entry empty. Without it Windows never reads the
object's DependentLoadFlags.

Usage: set_load_configuration.py <program.exe> <nm of the toolchain> <DependentLoadFlags>
The object's address comes from the program's symbol table (nm); its size is the object's own
first field, as the PE format defines it. The program is read and written with pefile
(Debian's python3-pefile); once the entry is set, the load configuration is read back through
it, and its DependentLoadFlags must be the flags given.
"""
import subprocess
import sys

import pefile

LOAD_CONFIG = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]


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


def pointed_at_load_configuration(program, address):
    """The program's bytes with the load configuration entry at the object at address, and its
    DependentLoadFlags as the entry makes Windows read them."""
    try:
        pe = pefile.PE(program, fast_load=True)
    except pefile.PEFormatError as error:
        fail(f"it is not a PE program ({error})")
    try:
        if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS:
            fail("it is not a 64-bit program")
        rva = address - pe.OPTIONAL_HEADER.ImageBase
        size = pe.get_dword_at_rva(rva)
        if size is None:
            fail("no section holds _load_config_used")
        entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[LOAD_CONFIG]
        entry.VirtualAddress = rva
        entry.Size = size
        pe.parse_data_directories(directories=[LOAD_CONFIG])
        configuration = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
        if configuration is None:
            fail("its load configuration cannot be read back")
        # pefile names the field Reserved1 in the load configuration's first 112 bytes, as
        # older headers do.
        fields = configuration.struct
        return pe.write(), getattr(fields, "DependentLoadFlags", getattr(fields, "Reserved1", None))
    finally:
        pe.close()


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: set_load_configuration.py <program.exe> <nm of the toolchain> "
                 "<DependentLoadFlags>")
    program, nm, flags = sys.argv[1], sys.argv[2], int(sys.argv[3], 0)
    address = symbol_address(program, nm, "_load_config_used")
    data, dependent_load_flags = pointed_at_load_configuration(program, address)
    if dependent_load_flags != flags:
        fail(f"its DependentLoadFlags are {dependent_load_flags:#x}, not {flags:#x}")
    with open(program, "wb") as image:
        image.write(data)


if __name__ == "__main__":
    main()
