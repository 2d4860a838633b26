#include "http/status_line.h"

#include <gtest/gtest.h>

TEST(StatusLine, CodeIsTheWordAfterTheFirstSpace) {
    struct Case {
        const char *line;
        int32_t code;
    } cases[] = {
        {"HTTP/1.1 404 Not Found", 404},
        {"HTTP/1.1 200 OK", 200},
        {"HTTP/1.0 302", 302},
        {"HTTP/1.1    301    Moved", 301}, // several spaces between the parts
        {"HTTP/1.1 \t200\t OK", -1},       // a TAB inside the word is not a separator
        {"HTTP/1.1 200\r", 200},           // control bytes are trimmed
        {"HTTP/1.1 099 Low", 99},
        {"HTTP/1.1 600 High", 600},
        {"HTTP/1.1 abc Broken", -1},
        {"HTTP/1.1", -1},     // no space: nothing is left
        {"<html><body>", -1}, // a body line read as a status line
        {"", -1},
        {"HTTP/1.1 ", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseStatusCode(c.line), c.code);
    }
}

TEST(StatusLine, VersionIsReadFromItsFixedPlace) {
    struct Case {
        const char *line;
        std::optional<TIdHTTPProtocolVersion> version;
    } cases[] = {
        {"HTTP/1.0 200 OK", pv1_0},        {"HTTP/1.1 200 OK", pv1_1}, {"http/1.1 200 OK", pv1_1},
        {"HTTP/2.0 200 OK", std::nullopt}, {"HTTP/1", std::nullopt},   {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(StatusLineVersion(c.line), c.version);
    }
}
