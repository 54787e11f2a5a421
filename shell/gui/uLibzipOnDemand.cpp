// libzip, loaded when Dovrane first opens or writes a zip container
// (a data file, a record archive) instead of with the program.
//
// The program's first window needs no zip file, and libzip with what it
// pulls in (libcrypto, libbz2) was a good part of the time the loader took
// before main. The functions below are the libzip functions Dovrane's
// libraries call, each with the prototype of <zip.h>; the first call loads
// the library and every call goes on to its function. The executable is
// linked "as needed", so it no longer names libzip itself. A libzip
// function that is not listed here is linked as before, which brings the
// library back at start without breaking anything.
#include <zip.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

void* Library() {
  static void* const handle = [] {
    void* h = ::dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) h = ::dlopen("libzip.so", RTLD_NOW | RTLD_LOCAL);
    return h;
  }();
  return handle;
}

// A missing library is what the loader would have refused at start.
void* Function(const char* name) {
  void* const lib = Library();
  void* const f = lib != nullptr ? ::dlsym(lib, name) : nullptr;
  if (f == nullptr) {
    std::fprintf(stderr, "Dovrane: libzip cannot be loaded (%s): %s\n", name, ::dlerror());
    std::abort();
  }
  return f;
}

}  // namespace

#define ZUV_LIBZIP(ret, name, params, args)                                    \
  ret name params {                                                            \
    using F = ret(*) params;                                                   \
    static const F real = reinterpret_cast<F>(Function(#name));               \
    return real args;                                                          \
  }

ZUV_LIBZIP(int, zip_close, (zip_t* a), (a))
ZUV_LIBZIP(void, zip_discard, (zip_t* a), (a))
ZUV_LIBZIP(void, zip_error_fini, (zip_error_t* a), (a))
ZUV_LIBZIP(void, zip_error_init, (zip_error_t* a), (a))
ZUV_LIBZIP(void, zip_error_init_with_code, (zip_error_t* a, int b), (a, b))
ZUV_LIBZIP(void, zip_error_set, (zip_error_t* a, int b, int c), (a, b, c))
ZUV_LIBZIP(const char*, zip_error_strerror, (zip_error_t* a), (a))
ZUV_LIBZIP(zip_int64_t, zip_error_to_data, (const zip_error_t* a, void* b, zip_uint64_t c), (a, b, c))
ZUV_LIBZIP(int, zip_fclose, (zip_file_t* a), (a))
ZUV_LIBZIP(zip_int64_t, zip_file_add, (zip_t* a, const char* b, zip_source_t* c, zip_flags_t d), (a, b, c, d))
ZUV_LIBZIP(const char*, zip_file_strerror, (zip_file_t* a), (a))
ZUV_LIBZIP(zip_file_t*, zip_fopen_index, (zip_t* a, zip_uint64_t b, zip_flags_t c), (a, b, c))
ZUV_LIBZIP(zip_int64_t, zip_fread, (zip_file_t* a, void* b, zip_uint64_t c), (a, b, c))
ZUV_LIBZIP(const char*, zip_get_name, (zip_t* a, zip_uint64_t b, zip_flags_t c), (a, b, c))
ZUV_LIBZIP(zip_int64_t, zip_get_num_entries, (zip_t* a, zip_flags_t b), (a, b))
ZUV_LIBZIP(zip_t*, zip_open, (const char* a, int b, int* c), (a, b, c))
ZUV_LIBZIP(zip_t*, zip_open_from_source, (zip_source_t* a, int b, zip_error_t* c), (a, b, c))
ZUV_LIBZIP(zip_source_t*, zip_source_buffer_create, (const void* a, zip_uint64_t b, int c, zip_error_t* d),
           (a, b, c, d))
ZUV_LIBZIP(void, zip_source_free, (zip_source_t* a), (a))
ZUV_LIBZIP(zip_source_t*, zip_source_function, (zip_t* a, zip_source_callback b, void* c), (a, b, c))
ZUV_LIBZIP(int, zip_stat_index, (zip_t* a, zip_uint64_t b, zip_flags_t c, zip_stat_t* d), (a, b, c, d))
ZUV_LIBZIP(void, zip_stat_init, (zip_stat_t* a), (a))
ZUV_LIBZIP(const char*, zip_strerror, (zip_t* a), (a))

#undef ZUV_LIBZIP

// Variadic, so it cannot be handed on; it only ORs the commands' bits,
// ending at the first negative one, as libzip's own does. The first
// command is an enumeration of int's size, which va_start takes as it is
// (clang warns about enumerations in general).
static_assert(sizeof(zip_source_cmd_t) == sizeof(int));
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t cmd0, ...) {
  zip_int64_t bitmap = ZIP_SOURCE_MAKE_COMMAND_BITMASK(cmd0);
  va_list ap;
  va_start(ap, cmd0);
  for (;;) {
    const int cmd = va_arg(ap, int);
    if (cmd < 0) break;
    bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(cmd);
  }
  va_end(ap);
  return bitmap;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
