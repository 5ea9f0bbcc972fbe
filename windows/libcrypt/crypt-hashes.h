/* The hashing methods compiled into libcrypt for Windows: the preferred
   method of Debian's libcrypt (yescrypt, "$y$"), so that both builds make
   the same kind of hash, and SHA-512 ("$6$") for hashes made elsewhere.
   Written for this build in place of the header the library's own build
   generates from its list of methods. */
#ifndef MORVANE_LIBCRYPT_HASHES_H
#define MORVANE_LIBCRYPT_HASHES_H

#define INCLUDE_yescrypt 1
#define INCLUDE_sha512crypt 1

#define INCLUDE_gost_yescrypt 0
#define INCLUDE_scrypt 0
#define INCLUDE_bcrypt 0
#define INCLUDE_bcrypt_a 0
#define INCLUDE_bcrypt_x 0
#define INCLUDE_bcrypt_y 0
#define INCLUDE_sha256crypt 0
#define INCLUDE_sha1crypt 0
#define INCLUDE_sunmd5 0
#define INCLUDE_md5crypt 0
#define INCLUDE_nt 0
#define INCLUDE_bsdicrypt 0
#define INCLUDE_bigcrypt 0
#define INCLUDE_descrypt 0

/* What crypt_gensalt_rn uses when no prefix is given. */
#define HASH_ALGORITHM_DEFAULT "$y$"

/* Each method's entry points, kept out of the application's name space. */
#define crypt_yescrypt_rn _crypt_crypt_yescrypt_rn
#define gensalt_yescrypt_rn _crypt_gensalt_yescrypt_rn
#define crypt_sha512crypt_rn _crypt_crypt_sha512crypt_rn
#define gensalt_sha512crypt_rn _crypt_gensalt_sha512crypt_rn

#define MORVANE_DECLARE_METHOD(name)                                          \
  extern void crypt_##name##_rn (const char *phrase, size_t phr_size,         \
                                 const char *setting, size_t set_size,        \
                                 uint8_t *output, size_t out_size,            \
                                 void *scratch, size_t scr_size);             \
  extern void gensalt_##name##_rn (unsigned long count,                       \
                                   const uint8_t *rbytes, size_t nrbytes,     \
                                   uint8_t *output, size_t output_size)
MORVANE_DECLARE_METHOD (yescrypt);
MORVANE_DECLARE_METHOD (sha512crypt);

/* The method table: prefix, its length, hashing and salt functions, the
   random bytes a salt takes, and whether the method counts as strong; an
   empty entry ends it. */
#define HASH_ALGORITHM_TABLE_ENTRIES                                          \
  { "$y$", 3, crypt_yescrypt_rn, gensalt_yescrypt_rn, 16, 1 },                \
  { "$6$", 3, crypt_sha512crypt_rn, gensalt_sha512crypt_rn, 15, 1 },         \
  { 0, 0, 0, 0, 0, 0 }

#endif
