// Level codes: raw deflate (zlib's best compression, no header) and base64url.
// Decoding trusts nothing: the length is capped before anything is decoded,
// and inflating stops the moment the output would pass the source cap, so a
// small code that unpacks to megabytes costs no more than a legal one.
#include "levelcode/levelcode.h"

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr int RAW_DEFLATE = -15;   // window bits: a 32 KB window, no zlib header or checksum
constexpr int BEST = 9;            // compression level
constexpr int MEMORY = 9;          // deflate's memory level: the most, for the smallest codes

// The 6-bit value of a base64url character, or -1.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

std::string base64url(const std::vector<uint8_t>& bytes) {
    std::string out;
    uint32_t bits = 0;
    int held = 0;
    for (uint8_t b : bytes) {
        bits = (bits << 8) | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            out += ALPHABET[(bits >> held) & 63];
        }
    }
    if (held > 0) out += ALPHABET[(bits << (6 - held)) & 63];
    return out;
}

// base64url text into bytes; 0, or -1 with *error.
int unbase64url(const std::string& text, size_t first, std::vector<uint8_t>* out, std::string* error) {
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const int v = sextet(text[i]);
        if (v < 0) {
            *error = "the level code holds a character that is not base64url at position " + std::to_string(i + 1);
            return -1;
        }
        bits = (bits << 6) | uint32_t(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out->push_back(uint8_t(bits >> held));
        }
    }
    // Whole bytes leave 0, 2 or 4 bits over; 6 means a character too many or too few.
    if (held >= 6) {
        *error = "the level code is cut short";
        return -1;
    }
    return 0;
}

}  // namespace

std::string level_code_encode(const std::string& source) {
    if (source.size() > size_t(LEVEL_CODE_MAX_SOURCE)) return "";
    z_stream z{};
    if (deflateInit2(&z, BEST, Z_DEFLATED, RAW_DEFLATE, MEMORY, Z_DEFAULT_STRATEGY) != Z_OK) return "";
    std::vector<uint8_t> packed(deflateBound(&z, uLong(source.size())));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
    z.avail_in = uInt(source.size());
    z.next_out = packed.data();
    z.avail_out = uInt(packed.size());
    const int status = deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) return "";
    return LEVEL_CODE_VERSION + base64url(packed);
}

int level_code_decode(const std::string& text, std::string* source, std::string* error) {
    source->clear();
    // Copied from a page or a terminal, a code may come with spaces or padding around it.
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n=");
    const std::string code = first == std::string::npos || last == std::string::npos || last < first
                                 ? std::string()
                                 : text.substr(first, last - first + 1);
    if (code.empty()) {
        *error = "the level code is empty";
        return -1;
    }
    if (code.size() > size_t(LEVEL_CODE_MAX_CHARS)) {
        *error = "the level code is too long (" + std::to_string(code.size()) + " characters; at most " +
                 std::to_string(LEVEL_CODE_MAX_CHARS) + ")";
        return -1;
    }
    if (code[0] != LEVEL_CODE_VERSION) {
        if (code[0] >= '0' && code[0] <= '9')
            *error = std::string("the level code is of format \"") + code[0] + "\", which this version cannot read";
        else
            *error = "this is not a level code";
        return -1;
    }
    std::vector<uint8_t> packed;
    if (unbase64url(code, 1, &packed, error) != 0) return -1;

    z_stream z{};
    if (inflateInit2(&z, RAW_DEFLATE) != Z_OK) {
        *error = "the level code cannot be unpacked (out of memory)";
        return -1;
    }
    // One byte of room past the cap tells a source at the cap from one beyond it.
    std::vector<uint8_t> out(size_t(LEVEL_CODE_MAX_SOURCE) + 1);
    z.next_in = packed.data();
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    const uInt unread = z.avail_in;
    inflateEnd(&z);
    if (produced > size_t(LEVEL_CODE_MAX_SOURCE)) {
        *error = "the level code unpacks to more than " + std::to_string(LEVEL_CODE_MAX_SOURCE) + " bytes";
        return -1;
    }
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT) {
        *error = "the level code's data is damaged";
        return -1;
    }
    if (status != Z_STREAM_END) {
        *error = "the level code is cut short";
        return -1;
    }
    if (unread != 0) {
        *error = "the level code goes on past the end of its data";
        return -1;
    }
    for (size_t i = 0; i < produced; ++i) {
        if (out[i] == 0) {
            *error = "the level code's source holds a NUL byte, so it is not text";
            return -1;
        }
    }
    source->assign(reinterpret_cast<const char*>(out.data()), produced);
    return 0;
}

bool level_code_looks_like(const std::string& text) {
    if (text.size() < 2 || text[0] < '0' || text[0] > '9') return false;
    return text.find_first_of("/\\.") == std::string::npos;
}
