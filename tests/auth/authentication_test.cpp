/*
 * Checks the registry that maps scheme names to classes, the Basic scheme's handling of account
 * and challenge, and the manager that records credentials. Lookup yields a class record whose
 * Create builds a scheme object. The Basic tests store an account, set the step, hand over a
 * challenge and then ask for a decision, which rests on both the step and the stored user name.
 * Account data and challenge parameters share one set of "name: value" lines, so many checks
 * compare that text whole. A name registered here is not taken out again, so it still counts for
 * later lookups.
 */
#include "auth/authentication.h"
#include "auth/authentication_manager.h"
#include "auth/basic_authentication.h"

#include "support/exception_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A second scheme class, only for registering under a new name.
class TTestScheme : public TIdAuthentication {
public:
    TIdAuthStep ComputeAuthStep() override { return asFail; }
    // This text marks the class: the registry test reads it back to see that Create built this
    // scheme and no other.
    std::string AuthorizationValue() override { return "Test"; }
    bool HoldsConnection() const override { return true; }
};

TEST(SchemeRegistry, FindsBasicInAnyLetterCase) {
    for (const char *name : {"Basic", "basic", "BASIC", "bAsIc"}) {
        SCOPED_TRACE(name);
        const TIdAuthenticationClass found = FindAuthScheme(name);
        // Stops the test here if the lookup came back empty, before Create is called on it.
        ASSERT_TRUE(found);
        EXPECT_STREQ(found.Name, "TIdBasicAuthentication");
        const std::unique_ptr<TIdAuthentication> scheme = found.Create();
        EXPECT_NE(dynamic_cast<TIdBasicAuthentication *>(scheme.get()), nullptr);
    }
    EXPECT_FALSE(FindAuthScheme("Digest"));
    EXPECT_FALSE(FindAuthScheme(""));
    // Only letter case is forgiven: the trailing blank counts as part of the name, so nothing
    // matches.
    EXPECT_FALSE(FindAuthScheme("Basic "));
}

TEST(SchemeRegistry, RegistersNewNamesAndRefusesTakenOnes) {
    // The name must still be free here, since registering a taken one raises, as the cases below
    // show.
    RegisterScheme("X-Test-Scheme", AuthClassOf<TTestScheme>("TTestScheme"));
    const TIdAuthenticationClass found = FindAuthScheme("x-test-scheme");
    ASSERT_TRUE(found);
    EXPECT_EQ(found.Create()->AuthorizationValue(), "Test");

    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"Basic", "This authentication method is already registered with class name "
                  "TIdBasicAuthentication."},
        {"BASIC", "This authentication method is already registered with class name "
                  "TIdBasicAuthentication."},
        {"X-TEST-SCHEME",
         "This authentication method is already registered with class name TTestScheme."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The message names the class that holds the name, not the one offered: TTestScheme
        // offered as "BASIC" is told of TIdBasicAuthentication. Offering the very class that
        // already holds the name is refused as well.
        EXPECT_EQ(MessageOf<EIdAlreadyRegisteredAuthenticationMethod>(
                      [&] { RegisterScheme(c.name, AuthClassOf<TTestScheme>("TTestScheme")); }),
                  c.message);
    }
    // The earlier registration stands.
    EXPECT_STREQ(FindAuthScheme("basic").Name, "TIdBasicAuthentication");
}

TEST(Authentication, AccountLinesLiveInSchemeParams) {
    TIdBasicAuthentication scheme;
    EXPECT_EQ(scheme.CurrentStep, 0);
    EXPECT_EQ(scheme.Challenge(), nullptr);
    scheme.SetAccountName("user");
    scheme.SetAccountPassword("secret");
    // The exact text fixes the order of the lines and the line break after the last one too.
    EXPECT_EQ(scheme.SchemeParams().AllText(), "Username: user\r\nPassword: secret\r\n");
    EXPECT_EQ(scheme.AccountName(), "user");
    EXPECT_EQ(scheme.AccountPassword(), "secret");
    // An empty text removes the line.
    scheme.SetAccountName("");
    EXPECT_EQ(scheme.SchemeParams().AllText(), "Password: secret\r\n");
    // A missing line reads as empty text, so a removed name can't be told from one that was never
    // set.
    EXPECT_EQ(scheme.AccountName(), "");
}

// The colon is encoded even with nothing around it: ":" is the single byte 0x3A, whose bits give
// the sextets 14 and 32, "O" and "g", and two pads, hence "Og==".
TEST(BasicAuthentication, ValueIsBase64OfNameColonPassword) {
    struct Case {
        const char *name;
        const char *user;
        const char *password;
        const char *value;
    } cases[] = {
        // RFC 7617 2: the example credentials.
        {"name and password", "Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"empty password keeps the colon", "user", "", "Basic dXNlcjo="},
        {"both empty", "", "", "Basic Og=="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdBasicAuthentication scheme;
        scheme.SetAccountName(c.user);
        scheme.SetAccountPassword(c.password);
        EXPECT_EQ(scheme.AuthorizationValue(), c.value);
    }
}

// At step 0 an empty user name means asking the caller and a stored one means sending, whether or
// not a Basic line was found. Step 1 fails even with a user, and step 2 sends even without one.
// Parameters part only at a comma followed by a blank, so in the charset case the value is all
// that follows the first "=", and losing its outer quotes leaves a",charset="UTF-8 as the realm.
TEST(BasicAuthentication, ReadsTheChallengeAndDecides) {
    struct Case {
        const char *name;
        std::vector<std::string> challenge;
        const char *user;
        int32_t step;
        const char *realm;
        TIdAuthStep decision;
    } cases[] = {
        {"realm, no user yet", {"Basic realm=\"Secure Area\""}, "", 0, "Secure Area", asAskCaller},
        {"realm, user stored", {"Basic realm=\"Secure Area\""}, "u", 0, "Secure Area", asSend},
        {"another scheme's line first",
         {"Digest realm=\"d\"", "Basic realm=\"b\""},
         "u",
         0,
         "b",
         asSend},
        {"scheme word in lower case is not found", {"basic realm=\"x\""}, "u", 0, "", asSend},
        {"lower-case line, no user", {"basic realm=\"x\""}, "", 0, "", asAskCaller},
        {"no challenge line at all", {}, "", 0, "", asAskCaller},
        {"realm too short for quotes", {"Basic realm=\"\""}, "u", 0, "", asSend},
        {"comma without blank stays one piece",
         {"Basic realm=\"a\",charset=\"UTF-8\""},
         "u",
         0,
         "a\",charset=\"UTF-8",
         asSend},
        {"step 1 gives up", {"Basic realm=\"r\""}, "u", 1, "r", asFail},
        {"any later step sends", {"Basic realm=\"r\""}, "", 2, "r", asSend},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TIdBasicAuthentication scheme;
        // For the cases with an empty user this stores no line, just as if no name had been given.
        scheme.SetAccountName(c.user);
        scheme.CurrentStep = c.step;
        TStringList challenge;
        for (const std::string &line : c.challenge)
            challenge.Add(line);
        scheme.TakeChallenge(challenge);
        EXPECT_EQ(scheme.DecideAuthStep(), c.decision);
        EXPECT_EQ(scheme.RealmText, c.realm);
    }
}

TEST(BasicAuthentication, ChallengeParametersBecomeLines) {
    TIdBasicAuthentication scheme;
    TStringList challenge;
    challenge.Add("Basic realm=\"a=b\", charset=\"UTF-8\"");
    scheme.TakeChallenge(challenge);
    scheme.ComputeAuthStep();
    // Only the first "=" of a parameter turns into the separator.
    EXPECT_EQ(scheme.SchemeParams().AllText(), "realm: \"a=b\"\r\ncharset: \"UTF-8\"\r\n");
    // The stored line keeps its quotes; only RealmText loses them.
    EXPECT_EQ(scheme.RealmText, "a=b");
    // Lines are added on every call; the first one is the one read.
    scheme.ComputeAuthStep();
    // Two parameters from each of two calls.
    EXPECT_EQ(scheme.SchemeParams().Count(), 4);
    EXPECT_EQ(scheme.SchemeParams().ValueOf("charset"), "\"UTF-8\"");

    // A new challenge replaces the copy.
    TStringList other;
    other.Add("Basic realm=\"z\"");
    scheme.TakeChallenge(other);
    // The pointer is null until a challenge is taken, so it is checked before use.
    ASSERT_NE(scheme.Challenge(), nullptr);
    EXPECT_EQ(scheme.Challenge()->AllText(), "Basic realm=\"z\"\r\n");
    EXPECT_EQ(scheme.ChallengeLine("Basic"), "Basic realm=\"z\"");
    EXPECT_EQ(scheme.ChallengeLine("Digest"), "");
}

TEST(BasicAuthentication, OneStepThatHoldsNoConnection) {
    TIdBasicAuthentication scheme;
    EXPECT_EQ(scheme.StepCount(), 1);
    EXPECT_FALSE(scheme.HoldsConnection());
    // Moved off its starting value of 0 so that the reset shows.
    scheme.CurrentStep = 1;
    scheme.ResetScheme();
    EXPECT_EQ(scheme.CurrentStep, 0);
}

TEST(AuthenticationManager, RecordsTheUriAndACopyOfTheParameters) {
    TIdAuthenticationManager manager;
    TIdBasicAuthentication scheme;
    scheme.SetAccountName("user");
    scheme.SetAccountPassword("secret");
    TIdURI uri("http://login:pw@server:81/d/f?q#frag");
    manager.RecordCredentials(scheme, uri);
    // Changed after recording: the item must still say "user", which shows it doesn't share the
    // scheme's lines.
    scheme.SetAccountName("later");

    ASSERT_EQ(manager.Authentications().Count(), 1);
    auto *item = static_cast<TIdAuthenticationItem *>(manager.Authentications().Items(0));
    // Login, password and fragment are gone, while port, path and query stay.
    EXPECT_EQ(item->CredentialUri().FullText, "http://server:81/d/f?q");
    EXPECT_EQ(item->CredentialUri().LoginName, "");
    EXPECT_EQ(item->CredentialLines().Text(), "Username: user\r\nPassword: secret\r\n");
}

} // namespace
