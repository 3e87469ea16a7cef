/*
 * Provides the password-based proofs and the sealing of secrets, built on OpenSSL. KeyedHash
 * underlies both: LoginProof hashes the challenge with the user, while SealKey derives a cipher
 * key from the same password and challenge. SealSecret and OpenSecret are a pair, so both ends
 * need an identical password and challenge. Failures come back as empty arrays or false.
 */
#include "ProtocolCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace controllerlib {

namespace {

constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

struct CipherCtxDeleter
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// The label differs from the one in LoginProof, which keeps the cipher key apart from the proof
// that is sent. The HMAC-SHA256 result is 32 bytes, exactly an AES-256 key.
QByteArray SealKey(const QByteArray& password, const QByteArray& challenge)
{
    return KeyedHash(password, challenge + QByteArrayLiteral("|seal"));
}

}  // namespace

// Returns an empty array when the generator fails, so callers must check the size before using the
// bytes.
QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return QByteArray();
    return bytes;
}

QByteArray KeyedHash(const QByteArray& key, const QByteArray& message)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()), out, &length))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(out), int(length));
}

// Two empty arrays do not match, so a KeyedHash that failed on both sides cannot pass as equal.
// CRYPTO_memcmp takes the same time wherever the first difference lies.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray LoginProof(const QByteArray& password, const QByteArray& challenge, const QByteArray& user)
{
    return KeyedHash(password, challenge + QByteArrayLiteral("|login|") + user);
}

// The result is nonce, ciphertext, tag. GCM adds no padding, so a secret of 20 bytes gives 12 + 20
// + 16 = 48.
QByteArray SealSecret(const QByteArray& password, const QByteArray& challenge, const QByteArray& secret)
{
    const QByteArray key = SealKey(password, challenge);
    const QByteArray nonce = RandomBytes(kNonceSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // The size checks catch a failed hash or random call, both of which return an empty array. A
    // fresh nonce matters because GCM breaks down when one repeats under the same key.
    if (!ctx || key.size() != 32 || nonce.size() != kNonceSize)
        return QByteArray();
    QByteArray out(secret.size() + 16, '\0');
    int len = 0;
    int total = 0;
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(secret.constData()), int(secret.size())) != 1)
        return QByteArray();
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        return QByteArray();
    total += len;
    out.resize(total);
    QByteArray tag(kTagSize, '\0');
    // The tag exists only once EncryptFinal has run.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return QByteArray();
    return nonce + out + tag;
}

bool OpenSecret(const QByteArray& password, const QByteArray& challenge, const QByteArray& sealed,
                QByteArray* secret)
{
    // Exactly 28 bytes is valid and holds an empty secret; anything shorter would make the
    // ciphertext length negative.
    if (sealed.size() < kNonceSize + kTagSize)
        return false;
    const QByteArray key = SealKey(password, challenge);
    const QByteArray nonce = sealed.left(kNonceSize);
    const QByteArray cipher = sealed.mid(kNonceSize, sealed.size() - kNonceSize - kTagSize);
    QByteArray tag = sealed.right(kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || key.size() != 32)
        return false;
    QByteArray out(cipher.size() + 16, '\0');
    int len = 0;
    int total = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(cipher.constData()), int(cipher.size())) != 1)
        return false;
    total = len;
    // DecryptUpdate yields plaintext before anything is verified. The expected tag must be set
    // before DecryptFinal, which fails if the password, challenge or any sealed byte differs, so
    // secret is written only after it succeeds.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        return false;
    total += len;
    out.resize(total);
    if (secret)
        *secret = out;
    return true;
}

}  // namespace controllerlib
