// The decoded content of a MIME part, for tests that read built messages back.
#pragma once
#include <gmime/gmime.h>

#include <string>

namespace qb::internet::testing {

inline std::string part_content(GMimeObject* part) {
    GMimeDataWrapper* w = g_mime_part_get_content(GMIME_PART(part));
    if (w == nullptr) return {};
    GMimeStream* mem = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(w, mem);
    GByteArray* a = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    std::string r(reinterpret_cast<char*>(a->data), a->len);
    g_object_unref(mem);
    return r;
}

}  // namespace qb::internet::testing
