// Reading the security entry of a PE program's data directory; see pe_certificate_table.h.
// Field offsets follow the PE format: the DOS header points to the "PE\0\0" signature, which the
// 20-byte COFF header and the optional header follow.
#include "bundle/pe_certificate_table.h"

#include <algorithm>

#include "bundle/little_endian.h"

namespace bundle {
namespace {

constexpr std::size_t DOS_NEW_HEADER_OFFSET = 0x3C;
constexpr std::size_t COFF_HEADER_SIZE = 20;
constexpr std::size_t COFF_OPTIONAL_HEADER_SIZE_OFFSET = 16;
constexpr std::size_t PE_SIGNATURE_SIZE = 4;
constexpr std::uint16_t PE32_MAGIC = 0x10B;
constexpr std::uint16_t PE32_PLUS_MAGIC = 0x20B;
constexpr std::size_t DATA_DIRECTORY_ENTRY_SIZE = 8;
constexpr std::size_t SECURITY_DIRECTORY_INDEX = 4;

// Little-endian fields read with a bounds check; a field past the bytes makes the file no PE.
class HeaderBytes {
  public:
    explicit HeaderBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    template <typename Unsigned>
    std::optional<Unsigned> read(std::size_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(Unsigned)) {
            return std::nullopt;
        }
        return load_little_endian<Unsigned>(bytes_.data() + offset);
    }

    bool holds_text(std::size_t offset, std::span<const unsigned char> text) const {
        return offset <= bytes_.size() && bytes_.size() - offset >= text.size() &&
               std::ranges::equal(bytes_.subspan(offset, text.size()), text);
    }

  private:
    std::span<const unsigned char> bytes_;
};

// Where the data directory's entry count and its first entry lie in each optional header form.
struct OptionalHeaderLayout {
    std::size_t entry_count_offset;
    std::size_t first_entry_offset;
};

std::optional<OptionalHeaderLayout> layout_for(std::uint16_t magic) {
    if (magic == PE32_MAGIC) {
        return OptionalHeaderLayout{92, 96};
    }
    if (magic == PE32_PLUS_MAGIC) {
        return OptionalHeaderLayout{108, 112};
    }
    return std::nullopt;
}

}  // namespace

std::optional<CertificateTable> certificate_table(std::span<const unsigned char> file_start) {
    static constexpr unsigned char DOS_SIGNATURE[] = {'M', 'Z'};
    static constexpr unsigned char PE_SIGNATURE[] = {'P', 'E', 0, 0};
    const HeaderBytes bytes(file_start);
    if (!bytes.holds_text(0, DOS_SIGNATURE)) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> pe_offset = bytes.read<std::uint32_t>(DOS_NEW_HEADER_OFFSET);
    if (!pe_offset || !bytes.holds_text(*pe_offset, PE_SIGNATURE)) {
        return std::nullopt;
    }
    const std::size_t coff = std::size_t{*pe_offset} + PE_SIGNATURE_SIZE;
    const std::size_t optional_header = coff + COFF_HEADER_SIZE;
    const auto optional_header_size =
        bytes.read<std::uint16_t>(coff + COFF_OPTIONAL_HEADER_SIZE_OFFSET);
    const auto magic = bytes.read<std::uint16_t>(optional_header);
    const auto layout = magic ? layout_for(*magic) : std::nullopt;
    if (!optional_header_size || !layout) {
        return std::nullopt;
    }
    const auto entry_count =
        bytes.read<std::uint32_t>(optional_header + layout->entry_count_offset);
    const std::size_t entry =
        layout->first_entry_offset + SECURITY_DIRECTORY_INDEX * DATA_DIRECTORY_ENTRY_SIZE;
    if (!entry_count || *entry_count <= SECURITY_DIRECTORY_INDEX ||
        entry + DATA_DIRECTORY_ENTRY_SIZE > *optional_header_size) {
        return std::nullopt;
    }
    const auto offset = bytes.read<std::uint32_t>(optional_header + entry);
    const auto size = bytes.read<std::uint32_t>(optional_header + entry + 4);
    if (!offset || !size || *offset == 0 || *size == 0) {
        return std::nullopt;
    }
    return CertificateTable{*offset, *size};
}

}  // namespace bundle
