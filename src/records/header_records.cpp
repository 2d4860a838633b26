#include "records/header_records.h"

#include "core/text.h"
#include "text/internet_date.h"
#include "text/string_helpers.h"

namespace {

// The fields the records read from a block, in the order of kFieldNames.
enum TFieldName {
    fnConnection,
    fnContentVersion,
    fnContentEncoding,
    fnContentLanguage,
    fnContentType,
    fnContentLength,
    fnDate,
    fnLastModified,
    fnExpires,
    fnPragma,
    fnLocation,
    fnServer,
    fnProxyConnection,
    fnContentRange,
    fnWWWAuthenticate,
    fnProxyAuthenticate,
    fnCount
};
constexpr std::string_view kFieldNames[fnCount] = {"Connection",
                                                   "Content-Version",
                                                   "Content-Encoding",
                                                   "Content-Language",
                                                   "Content-Type",
                                                   "Content-Length",
                                                   "Date",
                                                   "Last-Modified",
                                                   "Expires",
                                                   "Pragma",
                                                   "Location",
                                                   "Server",
                                                   "Proxy-Connection",
                                                   "Content-Range",
                                                   "WWW-Authenticate",
                                                   "Proxy-Authenticate"};

// Writes a date field as a header date when it is set.
void PutDate(TIdHeaderList &block, std::string_view name, TDateTime value) {
    if (value > 0)
        block.PutHeader(name, InternetDateText(value));
}

void PutText(TIdHeaderList &block, std::string_view name, const std::string &value) {
    if (!value.empty())
        block.PutHeader(name, value);
}

// A record asked to send Basic credentials and holding no scheme gets a
// Basic one made from its own name and password. The scheme stays in the
// slot and serves the later requests too.
void EnsureBasicScheme(std::unique_ptr<TIdAuthentication> &slot, bool wanted,
                       const std::string &name, const std::string &password) {
    if (slot || !wanted)
        return;
    std::unique_ptr<TIdAuthentication> basic = FindAuthScheme("Basic").Create();
    basic->SetAccountName(name);
    basic->SetAccountPassword(password);
    slot = std::move(basic);
}

} // namespace

// --- TIdHeaderDate ---

TDateTime TIdHeaderDate::Value() const {
    if (FTextPending) {
        FValue = InternetTextToLocal(FText);
        FTextPending = false;
    }
    return FValue;
}

void TIdHeaderDate::SetText(std::string_view text) {
    FText.assign(text);
    FTextPending = true;
}

// --- TIdEntityHeaderInfo ---

TIdEntityHeaderInfo::TIdEntityHeaderInfo()
    : FHeaderBlock(std::make_unique<TIdHeaderList>()),
      FCustomHeaders(std::make_unique<TIdHeaderList>()) {
    FHeaderBlock->FoldWidth = kHeaderBlockFoldWidth;
    ResetEntityFields();
}

TIdEntityHeaderInfo::~TIdEntityHeaderInfo() = default;

void TIdEntityHeaderInfo::SetContentLength(int32_t value) {
    FContentLength = value;
    ContentLengthKnown = value >= 0;
}

void TIdEntityHeaderInfo::ResetFields() {
    ResetEntityFields();
}

// CacheControl, Pragma, CustomHeaders and ContentLengthKnown keep their values.
void TIdEntityHeaderInfo::ResetEntityFields() {
    Connection.clear();
    ContentEncoding.clear();
    ContentLanguage.clear();
    FContentLength = -1;
    ContentRangeEnd = 0;
    ContentRangeStart = 0;
    ContentType = "text/html";
    ContentVersion.clear();
    Date = 0;
    Expires = 0;
    LastModified = 0;
    FHeaderBlock->Clear();
}

void TIdEntityHeaderInfo::ParseFields() {
    ParseEntityFields();
}

std::span<const int> TIdEntityHeaderInfo::FieldLines() {
    FFieldLines.resize(fnCount);
    FHeaderBlock->FindHeaders(kFieldNames, FFieldLines);
    return FFieldLines;
}

const std::string &TIdEntityHeaderInfo::FieldText(int line) {
    FHeaderBlock->ValueInto(line, FFieldText);
    return FFieldText;
}

void TIdEntityHeaderInfo::ParseEntityFields() {
    ParseEntityFields(FieldLines());
}

// Every field is overwritten, also for an absent header.
void TIdEntityHeaderInfo::ParseEntityFields(std::span<const int> fieldLines) {
    const TIdHeaderList &block = *FHeaderBlock;
    block.ValueInto(fieldLines[fnConnection], Connection);
    block.ValueInto(fieldLines[fnContentVersion], ContentVersion);
    block.ValueInto(fieldLines[fnContentEncoding], ContentEncoding);
    block.ValueInto(fieldLines[fnContentLanguage], ContentLanguage);
    block.ValueInto(fieldLines[fnContentType], ContentType);
    SetContentLength(TryStrToInt(FieldText(fieldLines[fnContentLength])).value_or(-1));
    Date.SetText(FieldText(fieldLines[fnDate]));
    LastModified.SetText(FieldText(fieldLines[fnLastModified]));
    // RFC 1945 10.7 allows only a date, but servers also send a number of
    // seconds from now (0 and -1 for "already expired" among them).
    const std::string &expires = FieldText(fieldLines[fnExpires]);
    const int32_t seconds = StrToIntDef(expires, -1);
    if (seconds != -1)
        Expires = Now() + seconds / kSecondsPerDay;
    else
        Expires.SetText(expires);
    block.ValueInto(fieldLines[fnPragma], Pragma);
}

void TIdEntityHeaderInfo::BuildHeaderBlock() {
    FHeaderBlock->Clear();
    BuildEntityLines();
}

void TIdEntityHeaderInfo::BuildEntityLines() {
    TIdHeaderList &block = *FHeaderBlock;
    PutText(block, "Connection", Connection);
    PutText(block, "Content-Version", ContentVersion);
    PutText(block, "Content-Encoding", ContentEncoding);
    PutText(block, "Content-Language", ContentLanguage);
    PutText(block, "Content-Type", ContentType);
    if (FContentLength >= 0)
        block.PutHeader("Content-Length", IntToStr(FContentLength));
    PutText(block, "Cache-control", CacheControl);
    PutDate(block, "Date", Date);
    PutDate(block, "Expires", Expires);
    PutText(block, "Pragma", Pragma);
    // Custom lines go after the entity lines, so a custom line of a request
    // field's name (added after this) is replaced by that field's line.
    if (FCustomHeaders->Count() == 0)
        return;
    // Lines without CR, LF or NUL come out of the text and back as they
    // went in, so they are simply added.
    auto plain = [](const TStringList &lines) {
        for (int i = 0; i < lines.Count(); ++i)
            if (lines.Strings(i).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                return false;
        return true;
    };
    if (plain(block) && plain(*FCustomHeaders)) {
        for (int i = 0; i < FCustomHeaders->Count(); ++i)
            block.AddCopy(FCustomHeaders->Strings(i));
        return;
    }
    block.SetAllText(block.AllText() + FCustomHeaders->AllText());
}

void TIdEntityHeaderInfo::CopyFieldsTo(TPersistent &dest) const {
    auto *entity = dynamic_cast<TIdEntityHeaderInfo *>(&dest);
    if (!entity) {
        TPersistent::AssignTo(dest);
        return;
    }
    entity->FHeaderBlock->Assign(*FHeaderBlock);
    entity->ContentEncoding = ContentEncoding;
    entity->ContentLanguage = ContentLanguage;
    entity->FContentLength = FContentLength;
    entity->ContentRangeEnd = ContentRangeEnd;
    entity->ContentRangeStart = ContentRangeStart;
    entity->ContentType = ContentType;
    entity->ContentVersion = ContentVersion;
    entity->Date = Date;
    entity->Expires = Expires;
    entity->LastModified = LastModified;
}

void TIdEntityHeaderInfo::PutUnfoldedHeader(std::string_view name, std::string_view value) {
    TIdHeaderList &block = *FHeaderBlock;
    const int index = block.FindHeader(name);
    if (value.empty()) {
        if (index >= 0) {
            block.DropContinuations(index);
            block.Delete(index);
        }
        return;
    }
    std::string line;
    line.reserve(name.size() + block.NameSeparator.size() + value.size());
    line += name;
    line += block.NameSeparator;
    for (const char c : value)
        line += (c == '\r' || c == '\n' || c == '\0') ? ' ' : c;
    if (index < 0) {
        block.Add(std::move(line));
        return;
    }
    block.DropContinuations(index);
    block.Put(index, std::move(line));
}

// --- TIdRequestHeaderInfo ---

TIdRequestHeaderInfo::TIdRequestHeaderInfo() {
    ResetFields();
}

TIdRequestHeaderInfo::~TIdRequestHeaderInfo() = default;

void TIdRequestHeaderInfo::SetAuthenticator(std::unique_ptr<TIdAuthentication> scheme) {
    FAuthenticator = std::move(scheme);
}

// AcceptEncoding, AcceptLanguage, From, Password, Referer, Username, Host,
// ProxyConnection and the Authenticator keep their values.
void TIdRequestHeaderInfo::ResetFields() {
    Accept = kDefaultAccept;
    AcceptCharSet.clear();
    UserAgent = kDefaultUserAgent;
    BasicAuthentication = false;
    ResetEntityFields();
}

void TIdRequestHeaderInfo::ParseFields() {
    const TIdHeaderList &block = HeaderBlock();
    Accept = block.ValueOf("Accept");
    AcceptCharSet = block.ValueOf("Accept-Charset");
    AcceptEncoding = block.ValueOf("Accept-Encoding");
    AcceptLanguage = block.ValueOf("Accept-Language");
    Host = block.ValueOf("Host");
    From = block.ValueOf("From");
    Referer = block.ValueOf("Referer");
    UserAgent = block.ValueOf("User-Agent");
    // RFC 9110 14.2: "bytes=" first "-" [last]
    std::string range = block.ValueOf("Range");
    if (!range.empty()) {
        TakeToken(range, "=");
        ContentRangeStart = static_cast<uint32_t>(StrToIntDef(TakeToken(range, "-"), 0));
        ContentRangeEnd = static_cast<uint32_t>(StrToIntDef(TakeToken(range, " "), 0));
    }
    ParseEntityFields();
}

void TIdRequestHeaderInfo::BuildHeaderBlock() {
    TIdEntityHeaderInfo::BuildHeaderBlock();
    TIdHeaderList &block = HeaderBlock();
    PutText(block, "Proxy-Connection", ProxyConnection);
    PutText(block, "Host", Host);
    PutText(block, "Accept", Accept);
    PutText(block, "Accept-Charset", AcceptCharSet);
    PutText(block, "Accept-Encoding", AcceptEncoding);
    PutText(block, "Accept-Language", AcceptLanguage);
    PutText(block, "From", From);
    PutText(block, "Referer", Referer);
    PutText(block, "User-Agent", UserAgent);
    PutDate(block, "If-Modified-Since", LastModified);
    if (ContentRangeStart != 0 || ContentRangeEnd != 0) {
        std::string range = "bytes=" + IntToStr(ContentRangeStart) + "-";
        if (ContentRangeEnd != 0)
            range += IntToStr(ContentRangeEnd);
        block.PutHeader("Range", range);
    }
    EnsureBasicScheme(FAuthenticator, BasicAuthentication, Username, Password);
    if (FAuthenticator)
        PutText(block, "Authorization", FAuthenticator->AuthorizationValue());
    if (!LineProfile.empty())
        ApplyLineProfile();
}

namespace {

std::string_view LineName(std::string_view line) {
    return TrimView(line.substr(0, line.find(':')));
}

bool NamedIn(std::string_view name, const std::vector<std::string_view> &names) {
    for (const std::string_view other : names)
        if (SameText(name, other))
            return true;
    return false;
}

} // namespace

void TIdRequestHeaderInfo::ApplyLineProfile() {
    TIdHeaderList &block = HeaderBlock();
    const TIdHeaderList &custom = CustomHeaders();
    std::vector<std::string_view> profiled;
    for (const std::string &line : LineProfile)
        profiled.push_back(LineName(line));
    std::vector<std::string> customNames;
    for (int i = 0; i < custom.Count(); ++i)
        customNames.emplace_back(LineName(custom.Strings(i)));
    const std::vector<std::string_view> customViews(customNames.begin(), customNames.end());
    // The client's own describing lines; a body's Content-Type stays.
    std::vector<std::string_view> replaced{"Accept",          "Accept-Charset", "Accept-Encoding",
                                           "Accept-Language", "Connection",     "Host",
                                           "User-Agent"};
    if (block.FindHeader("Content-Length") < 0)
        replaced.push_back("Content-Type");

    std::vector<std::string> lines;
    auto addCustom = [&](std::string_view name) {
        for (int i = 0; i < custom.Count(); ++i)
            if (SameText(customNames[i], name))
                lines.push_back(custom.Strings(i));
    };
    for (size_t i = 0; i < LineProfile.size(); ++i) {
        const std::string_view name = profiled[i];
        if (NamedIn(name, customViews)) {
            // Two profile lines of one name take the custom lines once.
            bool first = true;
            for (size_t j = 0; j < i; ++j)
                first = first && !SameText(profiled[j], name);
            if (first)
                addCustom(name);
        } else if (SameText(name, "Host"))
            lines.push_back(std::string(name) + ": " + Host);
        else if (SameText(name, "User-Agent"))
            lines.push_back(std::string(name) + ": " + UserAgent);
        else if (SameText(name, "Connection") && SameText(Connection, "close"))
            lines.push_back(std::string(name) + ": close");
        else if (SameText(name, "Cookie"))
            lines.push_back(std::string(name) + ":");
        else
            lines.push_back(LineProfile[i]);
    }
    for (int i = 0; i < block.Count(); ++i) {
        const std::string_view name = LineName(block.Strings(i));
        if (!NamedIn(name, profiled) && !NamedIn(name, replaced) && !NamedIn(name, customViews))
            lines.push_back(block.Strings(i));
    }
    for (int i = 0; i < custom.Count(); ++i)
        if (!NamedIn(customNames[i], profiled))
            lines.push_back(custom.Strings(i));
    block.Clear();
    for (std::string &line : lines)
        block.Add(std::move(line));
}

void TIdRequestHeaderInfo::CopyFieldsTo(TPersistent &dest) const {
    auto *request = dynamic_cast<TIdRequestHeaderInfo *>(&dest);
    if (!request) {
        TIdEntityHeaderInfo::CopyFieldsTo(dest);
        return;
    }
    request->Accept = Accept;
    request->AcceptCharSet = AcceptCharSet;
    request->AcceptEncoding = AcceptEncoding;
    request->AcceptLanguage = AcceptLanguage;
    request->From = From;
    request->Password = Password;
    request->Referer = Referer;
    request->UserAgent = UserAgent;
    request->Username = Username;
    request->BasicAuthentication = BasicAuthentication;
}

// --- TIdResponseHeaderInfo ---

TIdResponseHeaderInfo::TIdResponseHeaderInfo()
    : FProxyAuthenticate(std::make_unique<TIdHeaderList>()),
      FWWWAuthenticate(std::make_unique<TIdHeaderList>()) {
    ResetFields();
}

TIdResponseHeaderInfo::~TIdResponseHeaderInfo() = default;

// ProxyConnection keeps its value.
void TIdResponseHeaderInfo::ResetFields() {
    ResetEntityFields();
    Location.clear();
    Server.clear();
    FProxyAuthenticate->Clear();
    FWWWAuthenticate->Clear();
}

void TIdResponseHeaderInfo::ParseFields() {
    const TIdHeaderList &block = HeaderBlock();
    const std::span<const int> lines = FieldLines();
    block.ValueInto(lines[fnLocation], Location);
    block.ValueInto(lines[fnServer], Server);
    block.ValueInto(lines[fnProxyConnection], ProxyConnection);
    // RFC 9110 14.4: unit SP first "-" last "/" complete-length. A range
    // that cannot be read fails the response rather than passing as 0.
    if (lines[fnContentRange] >= 0) {
        std::string range = block.ValueAt(lines[fnContentRange]);
        if (!range.empty()) {
            TakeToken(range, " ");
            ContentRangeStart = static_cast<uint32_t>(StrToInt(TakeToken(range, "-")));
            ContentRangeEnd = static_cast<uint32_t>(StrToInt(TakeToken(range, "/")));
        }
    }
    FWWWAuthenticate->Clear();
    if (lines[fnWWWAuthenticate] >= 0)
        block.CollectValues("WWW-Authenticate", FWWWAuthenticate.get());
    FProxyAuthenticate->Clear();
    if (lines[fnProxyAuthenticate] >= 0)
        block.CollectValues("Proxy-Authenticate", FProxyAuthenticate.get());
    ParseEntityFields(lines);
}

// --- TIdProxyConnectionInfo ---

TIdProxyConnectionInfo::TIdProxyConnectionInfo() = default;

TIdProxyConnectionInfo::~TIdProxyConnectionInfo() = default;

void TIdProxyConnectionInfo::SetProxyServer(std::string_view value) {
    if (!SameText(value, FProxyServer))
        FAuthenticator.reset();
    FProxyServer = std::string(value);
}

void TIdProxyConnectionInfo::SetProxyPort(int32_t value) {
    if (value != FProxyPort)
        FAuthenticator.reset();
    FProxyPort = value;
}

void TIdProxyConnectionInfo::SetAuthenticator(std::unique_ptr<TIdAuthentication> scheme) {
    FAuthenticator = std::move(scheme);
}

void TIdProxyConnectionInfo::AddProxyAuthorization(TIdHeaderList &headers) {
    EnsureBasicScheme(FAuthenticator, BasicAuthentication, ProxyUsername, ProxyPassword);
    if (FAuthenticator)
        PutText(headers, "Proxy-Authorization", FAuthenticator->AuthorizationValue());
}

void TIdProxyConnectionInfo::CopyFieldsTo(TPersistent &dest) const {
    auto *proxy = dynamic_cast<TIdProxyConnectionInfo *>(&dest);
    if (!proxy) {
        TPersistent::AssignTo(dest);
        return;
    }
    proxy->ProxyPassword = ProxyPassword;
    proxy->FProxyPort = FProxyPort;
    proxy->FProxyServer = FProxyServer;
    proxy->ProxyUsername = ProxyUsername;
    proxy->BasicAuthentication = BasicAuthentication;
}
