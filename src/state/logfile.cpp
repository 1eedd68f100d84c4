#include "state/logfile.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <memory>

#include "state/atomicfile.h"

namespace varnok {

namespace {

// CP932 bytes of every BMP character, as iconv converts it one character at
// a time; CP932 is stateless, so a text converts character by character to
// the same bytes. A character it cannot hold maps to "?". Looking the
// characters up is many times faster than iconv over a large log.
struct Cp932Char {
  char bytes[2];
  std::uint8_t length;
};
using Cp932Table = std::array<Cp932Char, 0x10000>;

std::unique_ptr<Cp932Table> BuildCp932Table() {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw SaveError("CP932 への変換が使えません");
  auto t = std::make_unique<Cp932Table>();
  for (std::uint32_t cp = 0; cp < 0x10000; ++cp) {
    char in[3];
    std::size_t n = 0;
    if (cp < 0x80) {
      in[n++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      in[n++] = static_cast<char>(0xC0 | (cp >> 6));
      in[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      in[n++] = static_cast<char>(0xE0 | (cp >> 12));
      in[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      in[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    char out[8];
    char* src = in;
    char* dst = out;
    std::size_t inLeft = n, outLeft = sizeof out;
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (!surrogate && ::iconv(cd, &src, &inLeft, &dst, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
        dst - out >= 1 && dst - out <= 2) {
      (*t)[cp] = {{out[0], dst - out == 2 ? out[1] : '\0'}, static_cast<std::uint8_t>(dst - out)};
    } else {
      (*t)[cp] = {{'?', '\0'}, 1};
    }
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  ::iconv_close(cd);
  return t;
}

const Cp932Table& Cp932() {
  static const std::unique_ptr<Cp932Table> table = BuildCp932Table();
  return *table;
}

// Both bytes of a table entry are stored and the position moves by its
// length, so the output needs one byte to spare at its end.
inline char* Put(char* dst, const Cp932Char& c) {
  dst[0] = c.bytes[0];
  dst[1] = c.bytes[1];
  return dst + c.length;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The scalar value of the well-formed UTF-8 character at s[0..n) and its
// length, or length 0 when the bytes there are not one.
struct Decoded {
  std::uint32_t cp = 0;
  std::size_t length = 0;
};

Decoded DecodeUtf8(const unsigned char* s, std::size_t n) {
  const unsigned char c = s[0];
  std::size_t len = 0;
  std::uint32_t cp = 0, min = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (n < len) return {};
  for (std::size_t i = 1; i < len; ++i) {
    if (!IsContinuation(s[i])) return {};
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

}  // namespace

std::string Utf8ToCp932(std::string_view utf8) {
  const Cp932Table& t = Cp932();
  std::string out;
  // CP932 never takes more bytes than UTF-8; room for the log's final CR LF.
  out.resize(utf8.size() + 3);
  char* dst = out.data();
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      *dst++ = static_cast<char>(c);
      ++i;
      continue;
    }
    // The common case of a Japanese log: a well-formed three-byte character.
    if ((c & 0xF0) == 0xE0 && n - i >= 3 && IsContinuation(s[i + 1]) && IsContinuation(s[i + 2])) {
      const std::uint32_t cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
        dst = Put(dst, t[cp]);
        i += 3;
        continue;
      }
    }
    const Decoded d = DecodeUtf8(s + i, n - i);
    if (d.length == 0) {
      // Not valid UTF-8: one "?" for the lead byte and what continues it.
      *dst++ = '?';
      ++i;
      while (i < n && IsContinuation(s[i])) ++i;
      continue;
    }
    i += d.length;
    if (d.cp > 0xFFFF) {
      *dst++ = '?';
    } else {
      dst = Put(dst, t[d.cp]);
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

std::string Utf16ToCp932(std::u16string_view text, char16_t lineBreak) {
  const Cp932Table& t = Cp932();
  std::string out;
  // At most two bytes a character; room for the log's final CR LF.
  out.resize(2 * text.size() + 3);
  char* dst = out.data();
  const char16_t* s = text.data();
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = s[i];
    if (c < 0x80 && c != lineBreak) {
      // Most of a log; the table's length would chain one character's
      // store to the previous one's lookup.
      *dst++ = static_cast<char>(c);
    } else if (c == lineBreak) {
      *dst++ = '\r';
      *dst++ = '\n';
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Beyond the BMP, which CP932 does not reach: one "?" for the pair.
      *dst++ = '?';
      if (c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
    } else {
      dst = Put(dst, t[c]);
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

void WriteLogFile(std::string_view logText, const std::string& path) {
  std::string bytes = Utf8ToCp932(logText);
  bytes += "\r\n";
  WriteFileAtomically(path, bytes);
}

void WriteLogFile(std::u16string_view logText, char16_t lineBreak, const std::string& path) {
  std::string bytes = Utf16ToCp932(logText, lineBreak);
  bytes += "\r\n";
  WriteFileAtomically(path, bytes);
}

}  // namespace varnok
