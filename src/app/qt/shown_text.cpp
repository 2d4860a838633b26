/*
 * Converts between byte strings and QString, choosing the incoming encoding once for the whole
 * string.
 */
#include "app/qt/shown_text.h"

#include <QStringDecoder>
#include <QTextDocument>

QString ShownText(std::string_view bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // One bad byte sends the whole string to Latin-1: the bytes C3 A9 FF show as "Ã©ÿ", not "é"
    // and a mark.
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString ShownTip(const QString &text) {
    if (text.isEmpty())
        return text; // an empty tip is no tip
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

std::string Bytes(const QString &text) {
    return text.toUtf8().toStdString();
}
