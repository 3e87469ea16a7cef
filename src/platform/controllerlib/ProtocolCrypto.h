#pragma once

// The keyed proofs of the controller protocol: a login proves the password by
// a keyed hash over the controller's challenge, and a new account password
// travels sealed under a key derived the same way, so no password crosses the
// connection in the clear.

#include <QByteArray>

namespace controllerlib {

QByteArray RandomBytes(int count);
// HMAC-SHA-256.
QByteArray KeyedHash(const QByteArray& key, const QByteArray& message);
bool SameBytes(const QByteArray& a, const QByteArray& b);

// Proof of a login: keyed hash over challenge and user name, keyed with the password.
QByteArray LoginProof(const QByteArray& password, const QByteArray& challenge, const QByteArray& user);

// AES-256-GCM with the key derived from password and challenge; the result
// holds nonce, cipher text and tag.
QByteArray SealSecret(const QByteArray& password, const QByteArray& challenge, const QByteArray& secret);
bool OpenSecret(const QByteArray& password, const QByteArray& challenge, const QByteArray& sealed,
                QByteArray* secret);

}  // namespace controllerlib
