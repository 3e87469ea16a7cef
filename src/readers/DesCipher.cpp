/*
 * Encrypts or decrypts one 8-byte block with OpenSSL's two-key triple DES in ECB mode. DesBlock
 * doubles its 8-byte key and TripleDesBlock passes on its 16-byte key, both to TwoKeyEde, so the
 * two ciphers share one path. No state is kept between calls.
 */
#include "DesCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kTwoKeyBytes = 16;

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX* pCtx) const { EVP_CIPHER_CTX_free(pCtx); }
};

bool TwoKeyEde(const unsigned char* pIn, const unsigned char* pKey, unsigned char* pOut, int nMode)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    // A mode other than kDesModeDecrypt encrypts.
    const int nEncrypt = nMode == kDesModeDecrypt ? 0 : 1;
    int nLength = 0;
    if (EVP_CipherInit_ex(ctx.get(), EVP_des_ede_ecb(), nullptr, pKey, nullptr, nEncrypt) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_CipherUpdate(ctx.get(), pOut, &nLength, pIn, kDesBlockBytes) != 1 || nLength != kDesBlockBytes)
        return false;
    // With padding off and one whole block given, the final step has nothing left to write; any
    // output from it counts as failure.
    unsigned char rest[kDesBlockBytes];
    return EVP_CipherFinal_ex(ctx.get(), rest, &nLength) == 1 && nLength == 0;
}

}  // namespace

bool DesBlock(const unsigned char* pIn, const unsigned char* pKey, unsigned char* pOut, int nMode)
{
    // Triple DES with both keys equal is single DES, and the library's default
    // provider keeps plain DES only among its legacy ciphers.
    unsigned char key[kTwoKeyBytes];
    std::memcpy(key, pKey, kDesBlockBytes);
    std::memcpy(key + kDesBlockBytes, pKey, kDesBlockBytes);
    const bool bOk = TwoKeyEde(pIn, key, pOut, nMode);
    // The key copy is wiped whether or not the cipher succeeded.
    OPENSSL_cleanse(key, sizeof(key));
    return bOk;
}

bool TripleDesBlock(const unsigned char* pIn, const unsigned char* pKey, unsigned char* pOut, int nMode)
{
    return TwoKeyEde(pIn, pKey, pOut, nMode);
}
