/*
 * Converts the log text from UTF-8 to CP932 and writes it out atomically. The converter works into
 * a buffer that grows on demand and is cut to the used length at the end.
 */
#include "state/textcodec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "state/atomicfile.h"

namespace varnok {

std::string Utf8ToCp932(std::string_view utf8) {
  iconv_t cd = ::iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw SaveError("CP932 への変換が使えません");
  std::string out;
  out.resize(utf8.size() + 16);
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* dst = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    const std::size_t r = ::iconv(cd, &in, &inLeft, &dst, &outLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      // Resizing may move the buffer, so the write pointer is rebuilt from the count of bytes
      // already used.
      const std::size_t used = out.size() - outLeft;
      out.resize(out.size() * 2);
      dst = out.data() + used;
      outLeft = out.size() - used;
    } else {
      // Not representable or not valid UTF-8: one "?" for the whole character.
      if (outLeft == 0) {
        const std::size_t used = out.size();
        out.resize(out.size() * 2);
        dst = out.data() + used;
        outLeft = out.size() - used;
      }
      *dst++ = '?';
      --outLeft;
      ++in;
      --inLeft;
      // Bytes of the form 10xxxxxx continue a character. Skipping them after the lead byte makes a
      // four-byte character such as F0 9F 98 80 give one "?" rather than four.
      while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
        ++in;
        --inLeft;
      }
    }
  }
  out.resize(out.size() - outLeft);
  ::iconv_close(cd);
  return out;
}

void WriteLogFile(std::string_view logText, const std::string& path) {
  std::string text(logText);
  text += "\r\n";
  WriteFileAtomically(path, Utf8ToCp932(text));
}

}  // namespace varnok
