// zip_open and zip_open_from_source, safe to call from several threads at
// once.
//
// On its first open, libzip 1.7 works out which operations of a source an
// archive opened for writing needs, and keeps the answer in two static masks
// that it fills one after the other, without a lock. A thread that opens an
// archive for writing while another is between the two stores sees the
// second mask unset, takes the archive for read-only, and is refused with
// "Read-only archive" (or, without ZIP_TRUNCATE, gets an archive that cannot
// be written). Two read-outs starting together hit that. These wrappers let
// libzip fill its masks once, on one thread, before any archive is opened.
#pragma once

#include <zip.h>

namespace zuv::platform {

zip_t* ZipOpen(const char* path, int flags, int* error);
zip_t* ZipOpenFromSource(zip_source_t* source, int flags, zip_error_t* error);

}  // namespace zuv::platform
