/*
 * Checks a package against its detached Ed25519 signature before it may be installed.
 * KVerifyPackageSignature first decodes the public key, then the signature file, then joins the
 * bytes of the parts and lets libsodium compare them. Each step that fails ends the check with
 * false and a text for the user, so true is reached only through a successful verification. The
 * order of the file list is part of what is verified.
 */
#include "maintenance/Kovra.Launcher.UpdateSignature.h"

#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace {

// Bounds the read of the signature file. A valid text is far shorter: 64 signature bytes take 88
// base64 characters.
constexpr qint64 cMaxSignatureFile = 4096;

bool SodiumReady()
{
    // Initialised once, on first use; sodium_init returns 1 when the library was already set up,
    // so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray DecodeBase64(const QByteArray &aText)
{
    // Surrounding white space, such as a final line break, is allowed. Any other foreign character
    // makes the whole text invalid instead of being skipped.
    const auto result =
        QByteArray::fromBase64Encoding(aText.trimmed(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return result ? result.decoded : QByteArray();
}

} // namespace

QByteArray KDecodeUpdatePublicKey(const QString &aBase64, QString *aError)
{
    if (aBase64.trimmed().isEmpty()) {
        if (aError)
            *aError = QStringLiteral("No key to check update packages is set (\"UpdatePublicKey\" in the "
                                     "\"Advanced\" section of Config.ini).\r\nUpdates cannot be installed.");
        return QByteArray();
    }
    // Characters outside Latin-1 become "?", which the strict decoding rejects.
    const QByteArray key = DecodeBase64(aBase64.toLatin1());
    // The length is tested here because libsodium takes a bare pointer and reads 32 bytes from it.
    if (key.size() != int(crypto_sign_PUBLICKEYBYTES)) {
        if (aError)
            *aError = QStringLiteral("The key to check update packages (\"UpdatePublicKey\" in Config.ini) is "
                                     "not the base64 of an Ed25519 public key.\r\nUpdates cannot be installed.");
        return QByteArray();
    }
    return key;
}

bool KVerifyPackageSignature(const QStringList &aFiles, const QString &aSignatureFile,
                             const QString &aPublicKeyBase64, QString *aError)
{
    QString error;
    const QByteArray key = KDecodeUpdatePublicKey(aPublicKeyBase64, &error);
    const auto fail = [&](const QString &aText) {
        if (aError)
            *aError = aText;
        return false;
    };
    if (key.isEmpty())
        return fail(error);
    if (!SodiumReady())
        return fail(QStringLiteral("The signature of the update package cannot be checked."));

    QFile sigFile(aSignatureFile);
    if (!QFileInfo::exists(aSignatureFile) || !sigFile.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The update package is not signed (\"Launcher.zip.sig\" is missing)."
                                   "\r\nThe update was not installed."));
    const QByteArray signature = DecodeBase64(sigFile.read(cMaxSignatureFile));
    const QString mismatch = QStringLiteral("The update package does not match its signature."
                                            "\r\nThe update was not installed.");
    // Also catches a text that is not base64, as it decodes to an empty array.
    if (signature.size() != int(crypto_sign_BYTES))
        return fail(mismatch);

    // Pure Ed25519 signs the whole message at once, so the parts are read
    // into one buffer.
    QByteArray message;
    // Swapping two parts changes the message and fails the check, so callers pass the order of
    // KPackageFilesInOrder.
    for (const QString &name : aFiles) {
        QFile part(name);
        if (!part.open(QIODevice::ReadOnly))
            return fail(mismatch);
        message += part.readAll();
        // readAll returns what it got before a read error, so the error has to be asked for
        // separately.
        if (part.error() != QFileDevice::NoError)
            return fail(mismatch);
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(message.constData()),
                                    quint64(message.size()),
                                    reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return fail(mismatch);
    return true;
}
