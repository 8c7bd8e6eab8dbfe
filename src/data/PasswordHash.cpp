/*
 * Turns a password into a salted hash text and checks a password against one; both paths first
 * make sure libsodium is initialised and throw a DbError if it cannot be.
 */
#include "PasswordHash.h"
#include "DbError.h"

#include <sodium.h>

namespace {

void initSodium()
{
    // A static initialiser runs sodium_init once for the process and keeps its result, so after a
    // failed start the later calls throw as well.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw DbError(QStringLiteral("Libreria crittografica non disponibile."));
}

} // namespace

namespace PasswordHash {

QString hash(const QString &password)
{
    initSodium();
    const QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // Interactive limits: a login stays quick, an offline guess stays expensive.
    if (crypto_pwhash_str(out, clear.constData(), size_t(clear.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(QStringLiteral("Memoria insufficiente per cifrare la password."));
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &password)
{
    initSodium();
    const QByteArray hashText = stored.toLatin1();
    // The stored text must fit crypto_pwhash_STRBYTES with its terminating zero; an empty or
    // longer one counts as a mismatch.
    if (hashText.isEmpty() || hashText.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray clear = password.toUtf8();
    return crypto_pwhash_str_verify(hashText.constData(), clear.constData(), size_t(clear.size())) == 0;
}

} // namespace PasswordHash
