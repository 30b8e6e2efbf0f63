#include "show/QuotedFields.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace lumi {

namespace {

// Windows-1252 at 0x80..0x9F; the rest of the code page is Latin-1. Five places are unused
// and read as the character of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isLineEnd(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

} // namespace

QString decodeFieldText(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(view.size());
    for (char b : view) {
        const auto u = static_cast<unsigned char>(b);
        text.append(u >= 0x80 && u < 0xA0 ? QChar(kCp1252High[u - 0x80]) : QChar(u));
    }
    return text;
}

bool readFieldFile(const QString& path, QString* text, FileFailure* failure)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        *failure = failures::fileNotFound();
        return false;
    }
    if (info.isDir()) {
        *failure = {75, QStringLiteral("Path/File access error (it is a folder)")};
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = {75, QStringLiteral("Path/File access error (") + file.errorString() + QStringLiteral(")")};
        return false;
    }
    if (file.size() > kMaxFieldFileBytes) {
        *failure = failures::tooLarge();
        return false;
    }
    // Read in pieces: a device that does not tell its size (a pipe) still stops at the limit.
    QByteArray bytes;
    bytes.reserve(file.size());
    while (bytes.size() <= kMaxFieldFileBytes) {
        const QByteArray piece = file.read(1 << 20);
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (file.error() != QFileDevice::NoError) {
        *failure = {57, QStringLiteral("Device I/O error (") + file.errorString() + QStringLiteral(")")};
        return false;
    }
    if (bytes.size() > kMaxFieldFileBytes) {
        *failure = failures::tooLarge();
        return false;
    }
    *text = decodeFieldText(bytes);
    return true;
}

bool writeFileSafely(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

bool FieldReader::hasData() const
{
    for (qsizetype i = pos_; i < text_.size(); ++i) {
        const QChar c = text_.at(i);
        if (!isBlank(c) && !isLineEnd(c))
            return true;
    }
    return false;
}

bool FieldReader::next(QString* field)
{
    const qsizetype n = text_.size();
    while (pos_ < n && isBlank(text_.at(pos_)))
        ++pos_;
    if (pos_ >= n)
        return false;

    // Consumes the separator after a field: a comma, or a line end (CR LF counts as one).
    auto consumeSeparator = [&] {
        if (pos_ >= n)
            return;
        const QChar c = text_.at(pos_);
        if (c == QLatin1Char(',')) {
            ++pos_;
        } else if (c == QLatin1Char('\r')) {
            ++pos_;
            if (pos_ < n && text_.at(pos_) == QLatin1Char('\n'))
                ++pos_;
        } else if (c == QLatin1Char('\n')) {
            ++pos_;
        }
    };

    if (text_.at(pos_) == QLatin1Char('"')) {
        const qsizetype start = pos_ + 1;
        qsizetype end = text_.indexOf(QLatin1Char('"'), start);
        if (end < 0)
            end = n; // an unclosed quote runs to the end of the file
        QString value = text_.mid(start, end - start);
        if (value.contains(QLatin1Char('\r'))) {
            value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        }
        *field = std::move(value);
        pos_ = end < n ? end + 1 : n;
        // Anything between the closing quote and the separator is passed over.
        while (pos_ < n && text_.at(pos_) != QLatin1Char(',') && !isLineEnd(text_.at(pos_)))
            ++pos_;
        consumeSeparator();
        return true;
    }

    const qsizetype start = pos_;
    while (pos_ < n && text_.at(pos_) != QLatin1Char(',') && !isLineEnd(text_.at(pos_)))
        ++pos_;
    *field = text_.mid(start, pos_ - start);
    consumeSeparator();
    return true;
}

QString quotedField(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            out.append(QChar(0x201D));
        else if (c == QLatin1Char('\n'))
            out.append(QStringLiteral("\r\n"));
        else if (c == QLatin1Char('\r'))
            continue; // CR LF in the text: its LF brings the line break
        else
            out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

} // namespace lumi
