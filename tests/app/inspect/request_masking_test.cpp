/*
 * Checks which request lines have their credentials hidden: the two authorization fields, in
 * whatever case, matched from the start of the line, so X-Authorization stays as it is. A value
 * without a scheme is hidden whole, and an empty one also shows "****".
 */
#include "app/inspect/request_masking.h"

#include <gtest/gtest.h>

TEST(RequestMasking, CredentialValuesKeepOnlyTheirScheme) {
    struct Case {
        const char *line;
        const char *shown;
    } cases[] = {
        {"Authorization: Basic dXNlcjpzZWNyZXQ=", "Authorization: Basic ****"},
        {"proxy-authorization: Digest username=\"u\", response=\"x\"",
         "proxy-authorization: Digest ****"},
        {"AUTHORIZATION:Bearer abc", "AUTHORIZATION: Bearer ****"},
        {"Authorization: opaque-token", "Authorization: ****"},
        {"Authorization:", "Authorization: ****"},
        {"X-Authorization: Basic stays", "X-Authorization: Basic stays"},
        {"Cookie: a=1", "Cookie: a=1"},
        {"GET /Authorization: HTTP/1.1", "GET /Authorization: HTTP/1.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(MaskedHeadLine(c.line), c.shown);
    }
}
