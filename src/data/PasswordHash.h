#pragma once

#include <QString>

// Users' passwords are kept as salted Argon2id hashes (libsodium's crypto_pwhash_str), never in
// the clear. Comparison stays case-sensitive.
namespace PasswordHash {
QString hash(const QString &password);
bool verify(const QString &stored, const QString &password);
}
