#pragma once

#include <QByteArray>
#include <QString>

// What it takes to reach a camera and to open its view: the 306-byte block of six text fields
// of 51 bytes each (a length byte, then up to 50 bytes of Windows-1250 text). It travels
// unchanged inside the camera state message "*pH".
struct TCameraAccess {
    static constexpr int FieldSize = 51;
    static constexpr int TextSize = 50;
    static constexpr int BlockSize = 6 * FieldSize;

    QString IPAddress;
    QString User = QStringLiteral("admin");
    QString Password = QStringLiteral("tobmesk");
    // Named by the camera in its answer; empty until it has answered.
    QString ActiveXClassID;
    QString CabFile;
    QString RtspPort;

    // A text as the block holds it: cut to 50 characters.
    static QString Cut(const QString& text);
    QByteArray ToBlock() const;
    // Reads a block; a short block or a length byte above 50 reads as far as the bytes go.
    static TCameraAccess FromBlock(const QByteArray& block);
    // The address and the credentials, which decide whether a view must be rebuilt.
    bool SameLogin(const TCameraAccess& other) const {
        return IPAddress == other.IPAddress && User == other.User && Password == other.Password;
    }
    bool operator==(const TCameraAccess&) const = default;
};
