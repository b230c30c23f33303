// Owning handles for libarchive's objects, so that every exit path frees them.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace bundle {

struct ArchiveReadFree {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct ArchiveWriteFree {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct ArchiveEntryFree {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// A reader (archive_read_new).
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;
// A writer to a stream or to disk (archive_write_new, archive_write_disk_new).
using ArchiveWriter = std::unique_ptr<archive, ArchiveWriteFree>;
using ArchiveEntry = std::unique_ptr<archive_entry, ArchiveEntryFree>;

}  // namespace bundle
