#pragma once
// Whether an update package is the one its publisher signed: an Ed25519
// detached signature (base64, as "openssl pkeyutl -sign -rawin" or
// libsodium make it) over the bytes of all its parts in order, checked with
// the publisher's public key (base64 of the 32 raw key bytes).

#include <QByteArray>
#include <QString>
#include <QStringList>

// The raw key, or empty with aError set when aBase64 is not one.
QByteArray KDecodeUpdatePublicKey(const QString &aBase64, QString *aError);

// aFiles: the parts in order (.z01, .z02, ..., .zip). True when the
// signature in aSignatureFile matches their bytes under aPublicKeyBase64;
// otherwise false with a message for the user in aError.
bool KVerifyPackageSignature(const QStringList &aFiles, const QString &aSignatureFile,
                             const QString &aPublicKeyBase64, QString *aError);
