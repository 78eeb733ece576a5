/*
 * Packs the six text fields into fixed 51-byte slots and reads them back. Each slot holds a length
 * byte and up to 50 Windows-1250 bytes; unused bytes stay zero.
 */
#include "cameras/cameraaccess.h"

#include "codec/cp1250.h"

#include <algorithm>

QString TCameraAccess::Cut(const QString& text) {
    return text.left(TextSize);
}

QByteArray TCameraAccess::ToBlock() const {
    QByteArray block(BlockSize, '\0');
    const QString* fields[] = {&IPAddress, &User, &Password, &ActiveXClassID, &CabFile, &RtspPort};
    for (int i = 0; i < 6; ++i) {
        const QByteArray bytes = Cp1250::Encode(*fields[i]).left(TextSize);
        // For example, User "admin" in slot 1 puts 5 at byte 51 and the text in bytes 52–56.
        block[i * FieldSize] = char(bytes.size());
        std::copy(bytes.begin(), bytes.end(), block.begin() + i * FieldSize + 1);
    }
    return block;
}

TCameraAccess TCameraAccess::FromBlock(const QByteArray& block) {
    TCameraAccess a;
    QString* fields[] = {&a.IPAddress,      &a.User,    &a.Password,
                         &a.ActiveXClassID, &a.CabFile, &a.RtspPort};
    for (int i = 0; i < 6; ++i) {
        const qsizetype at = qsizetype(i) * FieldSize;
        if (at >= block.size()) {
            fields[i]->clear();
            continue;
        }
        // The smallest of the length byte, 50 and the bytes left; for example, a 60-byte block
        // with length byte 20 at 51 reads min(20, 50, 8) = 8 bytes.
        const qsizetype length =
            std::min<qsizetype>({quint8(block[at]), TextSize, block.size() - at - 1});
        *fields[i] = Cp1250::Decode(block.constData() + at + 1, length);
    }
    return a;
}
