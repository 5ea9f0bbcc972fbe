/* Build settings of libcrypt for Windows (mingw-w64, x86-64), in place of
   the header that the library's configure script would write. Only what the
   library's sources consult is set; everything else stays undefined.

   No source of random bytes is named on purpose: the library's fallback
   would open "/dev/urandom", a path that means a file on the current drive
   on Windows. Our programs pass the salt's random bytes themselves (from
   BCryptGenRandom), and a call without them fails instead. */
#ifndef MORVANE_LIBCRYPT_CONFIG_H
#define MORVANE_LIBCRYPT_CONFIG_H

/* x86-64 is little-endian. */
#define ENDIANNESS_IS_BIG 0
#define ENDIANNESS_IS_LITTLE 1
#define ENDIANNESS_IS_PDP 0

/* C11 as mingw-w64's gcc provides it: alignas from <stdalign.h>,
   static_assert in <assert.h>, max_align_t in <stddef.h>. */
#include <stdalign.h>
#define HAVE_STATIC_ASSERT_IN_ASSERT_H 1
#define HAVE_MAX_ALIGN_T 1
#define HAVE_SYS_TYPES_H 1

/* Failed hashing gives a failure token starting with '*'. */
#define ENABLE_FAILURE_TOKENS 1

/* Only the current interface: no DES-era compatibility functions. */
#define ENABLE_OBSOLETE_API 0
#define ENABLE_OBSOLETE_API_ENOSYS 0

#endif
