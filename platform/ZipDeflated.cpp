/*
 * Answers libzip's source commands for an entry that is already deflated. Source() registers
 * Callback with the entry as its state; Callback passes open, read and close to the virtual
 * methods and answers the rest from the fields. A derived class calls Ended() when its stream is
 * finished, and from then on the stat reply includes sizes and CRC.
 */
#include "platform/ZipDeflated.h"

namespace zuv::platform {

ZipDeflatedEntry::ZipDeflatedEntry(std::time_t mtime, std::uint16_t generalFlags)
    : mtime_(mtime), flags_(generalFlags) {
  zip_error_init(&error_);
}

ZipDeflatedEntry::~ZipDeflatedEntry() { zip_error_fini(&error_); }

zip_source_t* ZipDeflatedEntry::Source(zip_error_t* error) {
  return zip_source_function_create(&ZipDeflatedEntry::Callback, this, error);
}

void ZipDeflatedEntry::Ended(std::uint64_t size, std::uint64_t deflatedSize, std::uint32_t crc) {
  ended_ = true;
  size_ = size;
  deflatedSize_ = deflatedSize;
  crc_ = crc;
}

zip_int64_t ZipDeflatedEntry::Fail(int zipError) {
  // Kept in the entry until libzip fetches it with ZIP_SOURCE_ERROR; the -1 only says that
  // something failed.
  zip_error_set(&error_, zipError, 0);
  return -1;
}

zip_int64_t ZipDeflatedEntry::Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* e = static_cast<ZipDeflatedEntry*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      // A reopened entry must not report the totals of the previous pass before it is read through
      // again.
      e->ended_ = false;
      e->Open();
      return 0;
    case ZIP_SOURCE_READ:
      return e->Read(data, static_cast<std::size_t>(len));
    case ZIP_SOURCE_CLOSE:
      e->Close();
      return 0;
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) return e->Fail(ZIP_ER_INVAL);
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      // Naming deflate as the method tells libzip that the bytes are compressed already.
      st->valid |= ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
      st->comp_method = ZIP_CM_DEFLATE;
      st->mtime = e->mtime_;
      if (e->ended_) {
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        st->size = e->size_;
        st->comp_size = e->deflatedSize_;
        st->crc = e->crc_;
      }
      return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
      if (len < sizeof(zip_file_attributes_t)) return e->Fail(ZIP_ER_INVAL);
      auto* a = static_cast<zip_file_attributes_t*>(data);
      a->valid |= ZIP_FILE_ATTRIBUTES_VERSION_NEEDED | ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
      a->version_needed = 20;
      a->general_purpose_bit_flags = e->flags_;
      // Covers 0x0002 and 0x0004 only, so other bits in flags_ are not taken over.
      a->general_purpose_bit_mask = 0x0006;
      return sizeof(*a);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&e->error_, data, len);
    case ZIP_SOURCE_FREE:
      return 0;  // the entry belongs to whoever made it
    case ZIP_SOURCE_SUPPORTS:
      // The list of commands ends at -1.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
      return e->Fail(ZIP_ER_OPNOTSUPP);
  }
}

}  // namespace zuv::platform
