#pragma once

// The block ciphers of the CPU-card protocol, on one 8-byte block.

constexpr int kDesModeEncrypt = 0;
constexpr int kDesModeDecrypt = 1;
constexpr int kDesBlockBytes = 8;

// DES with an 8-byte key. False when the cipher is not available.
bool DesBlock(const unsigned char* pIn, const unsigned char* pKey, unsigned char* pOut, int nMode);

// Two-key triple DES, EDE: K1 = key bytes 0-7, K2 = bytes 8-15. Encryption is
// E(K1, D(K2, E(K1, x))), decryption D(K1, E(K2, D(K1, x))).
bool TripleDesBlock(const unsigned char* pIn, const unsigned char* pKey, unsigned char* pOut, int nMode);
