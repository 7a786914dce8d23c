#pragma once

#include <QIODevice>

namespace zf {

// Writes all of the data and returns how much was written, less than size
// only when the device failed. A write cut short (the disk filled up) is
// tried again with the rest: that attempt fails outright and leaves the
// system's reason in the device's error text, which a short write alone
// does not.
inline qint64 WriteAll(QIODevice& device, const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const qint64 n = device.write(data + written, size - written);
        if (n <= 0)
            break;
        written += n;
    }
    return written;
}

} // namespace zf
