#pragma once
// Typed header records: the fields that describe a message body, what a
// client sends and what a server returns, turned into header lines
// (BuildHeaderBlock) and read back from them (ParseFields); and the proxy
// settings that contribute the proxy credentials line.

#include "auth/authentication.h"
#include "core/date_time.h"
#include "core/object.h"
#include "message/header_list.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Column limit at which the records fold the lines they write.
inline constexpr int32_t kHeaderBlockFoldWidth = 1024;

// A date field of a header record. Given a value, it holds that value; given
// the text of a received header line, it reads the text (as
// InternetTextToLocal does) only when the value is first asked for, so an
// answer whose dates nobody looks at costs no date parsing.
class TIdHeaderDate {
public:
    TIdHeaderDate(TDateTime value = 0) : FValue(value) {}
    TIdHeaderDate &operator=(TDateTime value) {
        FValue = value;
        FTextPending = false;
        return *this;
    }
    operator TDateTime() const { return Value(); }
    TDateTime Value() const;
    // The value becomes that of the date text, read when first asked for.
    void SetText(std::string_view text);

private:
    mutable TDateTime FValue = 0;
    mutable bool FTextPending = false;
    std::string FText; // kept for its memory once read
};

class TIdEntityHeaderInfo : public TPersistent {
public:
    TIdEntityHeaderInfo();
    ~TIdEntityHeaderInfo() override;

    std::string CacheControl; // cache directives to send; never read from a block
    std::string Connection;
    std::string ContentEncoding;
    std::string ContentLanguage;
    uint32_t ContentRangeEnd = 0;   // last byte of a range
    uint32_t ContentRangeStart = 0; // first byte of a range
    std::string ContentType;
    std::string ContentVersion;
    TIdHeaderDate Date = 0;         // local time; 0 = not set
    TIdHeaderDate Expires = 0;      // local time; 0 = not set
    TIdHeaderDate LastModified = 0; // received "Last-Modified", sent as "If-Modified-Since"
    std::string Pragma;
    // True when ContentLength >= 0; set by ParseFields and SetContentLength.
    bool ContentLengthKnown = false;

    // Body length; -1 = none given.
    int32_t ContentLength() const { return FContentLength; }
    void SetContentLength(int32_t value);

    // The raw header lines (folded at kHeaderBlockFoldWidth). Owned.
    TIdHeaderList &HeaderBlock() { return *FHeaderBlock; }
    const TIdHeaderList &HeaderBlock() const { return *FHeaderBlock; }
    // Extra lines sent as they stand. Owned; the setter copies the lines.
    TIdHeaderList &CustomHeaders() { return *FCustomHeaders; }
    const TIdHeaderList &CustomHeaders() const { return *FCustomHeaders; }
    void SetCustomHeaders(const TStringList &lines) { FCustomHeaders->Assign(lines); }

    // Copies the fields into a record of the same family; any other
    // destination raises EConvertError (SAssignError).
    virtual void CopyFieldsTo(TPersistent &dest) const;
    // Fills the fields from HeaderBlock.
    virtual void ParseFields();
    // Empties HeaderBlock and writes a line for every set field.
    virtual void BuildHeaderBlock();
    // Fields back to their defaults; HeaderBlock emptied.
    virtual void ResetFields();

    // Sets the first line of the name, or appends one, as a single line that
    // is never folded (an empty value deletes it). For values a peer must
    // receive on one line, such as "Cookie". CR, LF and NUL in the value
    // become spaces (RFC 9110 5.5), so the value cannot start a new line.
    void PutUnfoldedHeader(std::string_view name, std::string_view value);

protected:
    void AssignTo(TPersistent &dest) const override { CopyFieldsTo(dest); }
    void ResetEntityFields();
    void ParseEntityFields();
    // The same, from the block's field lines found already (FieldLines).
    void ParseEntityFields(std::span<const int> fieldLines);
    void BuildEntityLines();
    // The index of the first line of each field the records read, found in
    // one pass over HeaderBlock.
    std::span<const int> FieldLines();
    // A field's value (as ValueOf gives it) from FieldLines' index, in memory
    // that the next call reuses.
    const std::string &FieldText(int line);

private:
    int32_t FContentLength = -1;
    std::vector<int> FFieldLines;
    std::string FFieldText;
    std::unique_ptr<TIdHeaderList> FHeaderBlock;
    std::unique_ptr<TIdHeaderList> FCustomHeaders;
};

class TIdRequestHeaderInfo : public TIdEntityHeaderInfo {
public:
    // What a client says it is when nobody sets UserAgent.
    static constexpr const char *kDefaultUserAgent = "Mozilla/3.0 (compatible; Orva Library)";
    static constexpr const char *kDefaultAccept = "text/html, */*";

    TIdRequestHeaderInfo();
    ~TIdRequestHeaderInfo() override;

    std::string Accept;
    std::string AcceptCharSet;
    std::string AcceptEncoding;
    std::string AcceptLanguage;
    std::string From;
    std::string Password; // for Basic credentials; never logged or shown
    std::string Referer;
    std::string UserAgent;
    std::string Username; // for Basic credentials
    std::string Host;
    // Send Basic credentials from Username and Password when no Authenticator exists.
    bool BasicAuthentication = false;
    std::string ProxyConnection;
    // When not empty, the lines a particular client sends, as "Name: value"
    // in its order, which BuildHeaderBlock writes instead of the lines of
    // Accept, Accept-*, Connection, Host, User-Agent and (without a body)
    // Content-Type: servers and bot-management services read the set and
    // order of lines, not only the User-Agent. In place of a line, Host and
    // User-Agent take their fields' values, Connection "close" when asked
    // for, and a custom line of the same name replaces it; a Cookie line is
    // the cookies' place (an empty value, dropped when none are sent). The
    // record's other lines and the remaining custom lines follow, in order.
    std::vector<std::string> LineProfile;

    // The scheme that yields the "Authorization" value, or nullptr. Owned;
    // created by BuildHeaderBlock (Basic) or by the client's handshake.
    TIdAuthentication *Authenticator() const { return FAuthenticator.get(); }
    // Replaces (and frees) the current scheme; nullptr leaves none.
    void SetAuthenticator(std::unique_ptr<TIdAuthentication> scheme);

    void CopyFieldsTo(TPersistent &dest) const override;
    void ParseFields() override;
    void BuildHeaderBlock() override;
    void ResetFields() override;

private:
    void ApplyLineProfile();

    std::unique_ptr<TIdAuthentication> FAuthenticator;
};

class TIdResponseHeaderInfo : public TIdEntityHeaderInfo {
public:
    TIdResponseHeaderInfo();
    ~TIdResponseHeaderInfo() override;

    std::string Location; // redirect target
    std::string Server;
    std::string ProxyConnection;

    // One line per received "Proxy-Authenticate" / "WWW-Authenticate" value,
    // in received order. Owned; the setters copy the lines.
    TIdHeaderList &ProxyAuthenticate() { return *FProxyAuthenticate; }
    const TIdHeaderList &ProxyAuthenticate() const { return *FProxyAuthenticate; }
    void SetProxyAuthenticate(const TStringList &lines) { FProxyAuthenticate->Assign(lines); }
    TIdHeaderList &WWWAuthenticate() { return *FWWWAuthenticate; }
    const TIdHeaderList &WWWAuthenticate() const { return *FWWWAuthenticate; }
    void SetWWWAuthenticate(const TStringList &lines) { FWWWAuthenticate->Assign(lines); }

    // A malformed "Content-Range" raises EConvertError (SInvalidInteger).
    void ParseFields() override;
    void ResetFields() override;

private:
    std::unique_ptr<TIdHeaderList> FProxyAuthenticate;
    std::unique_ptr<TIdHeaderList> FWWWAuthenticate;
};

class TIdProxyConnectionInfo : public TPersistent {
public:
    TIdProxyConnectionInfo();
    ~TIdProxyConnectionInfo() override;

    std::string ProxyPassword; // never logged or shown
    std::string ProxyUsername;
    // Send Basic proxy credentials when no Authenticator exists.
    bool BasicAuthentication = false;

    const std::string &ProxyServer() const { return FProxyServer; }
    // Another server (letter case aside) drops the scheme: its credentials
    // were for the old one.
    void SetProxyServer(std::string_view value);
    int32_t ProxyPort() const { return FProxyPort; }
    // Another port drops the scheme.
    void SetProxyPort(int32_t value);

    // The scheme that yields the "Proxy-Authorization" value, or nullptr. Owned.
    TIdAuthentication *Authenticator() const { return FAuthenticator.get(); }
    void SetAuthenticator(std::unique_ptr<TIdAuthentication> scheme);

    // Puts the "Proxy-Authorization" line on the list when there are
    // credentials to send.
    void AddProxyAuthorization(TIdHeaderList &headers);
    // Copies the settings into another proxy record (its scheme stays).
    virtual void CopyFieldsTo(TPersistent &dest) const;

protected:
    void AssignTo(TPersistent &dest) const override { CopyFieldsTo(dest); }

private:
    std::string FProxyServer;
    int32_t FProxyPort = 0;
    std::unique_ptr<TIdAuthentication> FAuthenticator;
};
