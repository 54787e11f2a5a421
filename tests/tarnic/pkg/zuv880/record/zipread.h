// Reads a zip held in memory back through libzip for the archive tests.
#pragma once

#include <zip.h>

#include "platform/ZipOpen.h"

#include <string>
#include <utility>
#include <vector>

namespace zipread {

struct Entry {
  std::string name, data;
  std::uint16_t method = 0;
  std::time_t mtime = 0;
};

// Returns the entries in archive order, or an empty list if the archive cannot be opened. The
// source reads straight from bytes without taking ownership.
inline std::vector<Entry> Entries(const std::string& bytes) {
  std::vector<Entry> out;
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  zip_error_fini(&ze);
  if (!za) {
    // Only a successful open takes over the source; on failure it is still the caller's to free.
    zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    Entry e;
    e.name = st.name;
    e.method = st.comp_method;
    e.mtime = st.mtime;
    e.data.resize(st.size);
    zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
    if (st.size) zip_fread(f, e.data.data(), st.size);
    zip_fclose(f);
    out.push_back(std::move(e));
  }
  // Closes without writing and releases the source. The names were copied before this, as they
  // belong to the archive.
  zip_discard(za);
  return out;
}

// Gives the first match or null. The pointer leads into es and is valid only as long as that
// vector lives unchanged.
inline const Entry* Find(const std::vector<Entry>& es, const std::string& name) {
  for (const auto& e : es)
    if (e.name == name) return &e;
  return nullptr;
}

// A zip with the given entries (stored, in this order).
inline std::string Make(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* za = zuv::platform::ZipOpenFromSource(src, ZIP_TRUNCATE, &ze);
  // zip_close gives up the archive's reference; this extra one keeps the finished bytes readable
  // until zip_source_free below.
  zip_source_keep(src);
  for (const auto& [n, d] : files) {
    // libzip releases the buffer with free, so it must come from malloc, and it has to last until
    // zip_close reads it. The extra byte avoids a request for zero bytes when an entry is empty.
    char* copy = static_cast<char*>(malloc(d.size() + 1));
    memcpy(copy, d.data(), d.size());
    zip_source_t* s = zip_source_buffer(za, copy, d.size(), 1);
    zip_file_add(za, n.c_str(), s, 0);
  }
  zip_close(za);
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  std::string out(std::size_t(zip_source_tell(src)), '\0');
  zip_source_seek(src, 0, SEEK_SET);
  zip_source_read(src, out.data(), out.size());
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&ze);
  return out;
}

}  // namespace zipread
