// Server text as the window shows it.

#include "app/qt/shown_text.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// What a tool tip shows: Qt renders a tip as rich text when it looks like
// markup, as a QTextDocument given it as HTML does.
QString TipAsShown(const QString &tip) {
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

TEST(ShownTip, ServerTextIsShownAsWrittenNeverAsMarkup) {
    const char *const texts[] = {
        "HTTP/1.1 200 OK",
        "HTTP/1.1 200 <b>OK</b>",
        "<img src=\"file:///etc/passwd\">",
        "a & b &amp; <i>",
        "line 2: Disallow: /private/<script>",
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TipAsShown(ShownTip(QString::fromUtf8(text))).toStdString(), text);
    }
    EXPECT_TRUE(ShownTip(QString()).isEmpty()); // no text, no tip
}

TEST(ShownText, InvalidUtf8IsShownByteForByte) {
    EXPECT_EQ(ShownText("caf\xc3\xa9"), QString::fromUtf8("café"));
    EXPECT_EQ(ShownText("caf\xe9"), QString::fromLatin1("caf\xe9"));
}
