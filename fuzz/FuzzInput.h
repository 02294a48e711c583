#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

// Helpers shared by the fuzz targets: the input read as a stream of small
// choices and texts, and the one way a target reports a broken property
// (a message and abort, which libFuzzer records as a crash with its input).
namespace fuzz {

class Input
{
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A text up to the next separator byte (or the end), read as UTF-8.
    QString text(uint8_t separator = 0)
    {
        const size_t from = pos_;
        while (pos_ < size_ && data_[pos_] != separator)
            ++pos_;
        const QByteArray bytes(reinterpret_cast<const char*>(data_ + from), qsizetype(pos_ - from));
        if (pos_ < size_)
            ++pos_;
        return QString::fromUtf8(bytes);
    }
    QString rest()
    {
        const QByteArray bytes(reinterpret_cast<const char*>(data_ + pos_), qsizetype(size_ - pos_));
        pos_ = size_;
        return QString::fromUtf8(bytes);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

[[noreturn]] inline void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "propiedad rota: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline QString show(const QStringList& l)
{
    QString s;
    for (const QString& e : l)
        s += QLatin1Char('<') + e + QLatin1Char('>');
    return s;
}

}   // namespace fuzz
