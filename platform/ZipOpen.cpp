#include "platform/ZipOpen.h"

namespace zuv::platform {
namespace {

// Opens an empty in-memory source once: libzip fills its static masks before
// it looks at the source, whatever the open then makes of it.
void FillLibzipMasks() {
  static const bool filled = [] {
    zip_error_t error;
    zip_error_init(&error);
    if (zip_source_t* empty = zip_source_buffer_create(nullptr, 0, 0, &error)) {
      if (zip_t* za = zip_open_from_source(empty, ZIP_RDONLY, &error))
        zip_discard(za);  // the archive owns the source
      else
        zip_source_free(empty);
    }
    zip_error_fini(&error);
    return true;
  }();
  (void)filled;
}

}  // namespace

zip_t* ZipOpen(const char* path, int flags, int* error) {
  FillLibzipMasks();
  return zip_open(path, flags, error);
}

zip_t* ZipOpenFromSource(zip_source_t* source, int flags, zip_error_t* error) {
  FillLibzipMasks();
  return zip_open_from_source(source, flags, error);
}

}  // namespace zuv::platform
