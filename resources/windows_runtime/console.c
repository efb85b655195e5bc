// The console of the C++ runtime. Its terminate handler writes why it terminates to the standard
// error stream; a plug-in has no console, so that text goes nowhere. The name demangler it uses
// formats numbers with vsprintf, which is here in the small form that needs.
#include <stdarg.h>
#include <stddef.h>

#include <_mingw.h>

typedef struct ConsoleStream ConsoleStream;

static ConsoleStream* StandardStream(unsigned index) {
  (void)index;
  // Any non-null stream will do: nothing below reads it.
  return (ConsoleStream*)(size_t)1;
}

// The runtime reaches the standard streams through the C library's import of this function.
ConsoleStream* (*const __MINGW_IMP_SYMBOL(__acrt_iob_func))(unsigned) = StandardStream;

int fputc(int c, ConsoleStream* stream) {
  (void)stream;
  return (unsigned char)c;
}

int fputs(const char* text, ConsoleStream* stream) {
  (void)text;
  (void)stream;
  return 0;
}

size_t fwrite(const void* data, size_t size, size_t count, ConsoleStream* stream) {
  (void)data;
  (void)size;
  (void)stream;
  return count;
}

static char* PutUnsigned(char* out, unsigned long long value, unsigned base) {
  char digits[24];
  int n = 0;
  do {
    const unsigned d = (unsigned)(value % base);
    digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
    value /= base;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  return out;
}

// %d %i %u %x %s %c and %%, with the l and ll length modifiers; no widths or precisions.
int __mingw_vsprintf(char* buffer, const char* format, va_list args) {
  char* out = buffer;
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      *out++ = *f;
      continue;
    }
    int longs = 0;
    while (*++f == 'l') ++longs;
    switch (*f) {
      case 'd':
      case 'i': {
        long long v = longs >= 2 ? va_arg(args, long long)
                                 : (longs == 1 ? va_arg(args, long) : va_arg(args, int));
        if (v < 0) *out++ = '-';
        out = PutUnsigned(out, v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v, 10);
        break;
      }
      case 'u':
      case 'x': {
        unsigned long long v =
            longs >= 2 ? va_arg(args, unsigned long long)
                       : (longs == 1 ? va_arg(args, unsigned long) : va_arg(args, unsigned));
        out = PutUnsigned(out, v, *f == 'x' ? 16 : 10);
        break;
      }
      case 's':
        for (const char* s = va_arg(args, const char*); *s != '\0'; ++s) *out++ = *s;
        break;
      case 'c': *out++ = (char)va_arg(args, int); break;
      case '%': *out++ = '%'; break;
      default:
        // An unknown conversion ends the text rather than guessing at its argument.
        *out = '\0';
        return (int)(out - buffer);
    }
  }
  *out = '\0';
  return (int)(out - buffer);
}
