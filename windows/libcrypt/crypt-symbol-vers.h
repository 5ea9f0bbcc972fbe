/* The public functions compiled into libcrypt for Windows. Windows has no
   symbol versions, so each function's version mark expands to nothing. */
#ifndef MORVANE_LIBCRYPT_SYMBOL_VERS_H
#define MORVANE_LIBCRYPT_SYMBOL_VERS_H

#define INCLUDE_crypt_rn 1
#define INCLUDE_crypt_ra 1
#define INCLUDE_crypt_r 1
#define INCLUDE_crypt_gensalt_rn 1
#define INCLUDE_crypt_gensalt_ra 1
#define INCLUDE_crypt_checksalt 1
#define INCLUDE_crypt_preferred_method 1

/* Not built: the functions with static buffers and the old aliases. */
#define INCLUDE_crypt 0
#define INCLUDE_crypt_gensalt 0
#define INCLUDE_crypt_gensalt_r 0
#define INCLUDE_xcrypt 0
#define INCLUDE_xcrypt_r 0
#define INCLUDE_xcrypt_gensalt 0
#define INCLUDE_xcrypt_gensalt_r 0
#define INCLUDE_fcrypt 0
#define INCLUDE_encrypt 0
#define INCLUDE_encrypt_r 0
#define INCLUDE_setkey 0
#define INCLUDE_setkey_r 0

#define SYMVER_crypt_rn symver_nop ()
#define SYMVER_crypt_ra symver_nop ()
#define SYMVER_crypt_r symver_nop ()
#define SYMVER_crypt_gensalt_rn symver_nop ()
#define SYMVER_crypt_gensalt_ra symver_nop ()
#define SYMVER_crypt_checksalt symver_nop ()
#define SYMVER_crypt_preferred_method symver_nop ()

#endif
