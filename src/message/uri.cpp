#include "message/uri.h"

#include "core/id_exceptions.h"
#include "text/string_helpers.h"

#include <algorithm>

const char *const SProtocolFieldIsEmpty = "Protocol field is empty";
const char *const SHostFieldIsEmpty = "Host field is empty";

namespace {

// Splits the path, document and query of w; prefix goes before the directory.
//   directory = everything up to the last "/" before the query
//   query     = from the first "?" on; without "?", from the first "="
void SplitPath(TIdURI &uri, const std::string &w, std::string_view prefix) {
    int q = FindSub("?", w);
    int s = 0;
    if (q > 0) {
        s = LastPos("/", w, q);
    } else {
        q = FindSub("=", w);
        s = q > 0 ? LastPos("/", w, q) : LastPos("/", w);
    }
    const auto dirLen = static_cast<size_t>(s);
    uri.DirPart = std::string(prefix) + w.substr(0, dirLen);
    if (q > 0) {
        uri.LeafName = w.substr(0, static_cast<size_t>(q - 1));
        uri.QueryText = w.substr(static_cast<size_t>(q - 1));
    } else {
        uri.LeafName = w;
    }
    uri.LeafName.erase(0, std::min(dirLen, uri.LeafName.size()));
}

// Moves the text after the first "#" of from into fragment.
void SplitFragment(std::string &from, std::string &fragment) {
    const int f = FindSub("#", from);
    if (f == 0)
        return;
    fragment = from.substr(static_cast<size_t>(f));
    from.resize(static_cast<size_t>(f - 1));
}

} // namespace

TIdURI::TIdURI(std::string_view text) {
    if (!text.empty())
        ParseText(text);
}

void TIdURI::ForwardSlashes(std::string &text) {
    std::replace(text.begin(), text.end(), '\\', '/');
}

//   absolute = protocol "://" [ login [ ":" password ] "@" ] host [ ":" port ] [ "/" path ]
//   relative = path
void TIdURI::ParseText(std::string_view text) {
    FullText = std::string(text);
    ForwardSlashes(FullText);
    std::string w = FullText;
    Host.clear();
    Protocol.clear();
    DirPart.clear();
    LeafName.clear();
    PortText.clear();
    Fragment.clear();
    LoginName.clear();
    LoginPassword.clear();
    QueryText.clear();

    const int p = FindSub("://", w);
    if (p > 0) {
        Protocol = w.substr(0, static_cast<size_t>(p - 1));
        w.erase(0, static_cast<size_t>(p + 2));
        std::string authority = TakeToken(w, "/");
        // The host starts after the last "@": a password may hold "@"
        // itself ("user:p@ss@host"), as browsers read it.
        const size_t a = authority.rfind('@');
        std::string userInfo;
        if (a != std::string::npos) {
            userInfo = authority.substr(0, a);
            authority.erase(0, a + 1);
        }
        LoginName = TakeToken(userInfo, ":");
        LoginPassword = LoginName.empty() ? std::string() : userInfo;
        // An IPv6 literal keeps its brackets (RFC 3986 3.2.2): its colons
        // are not the port's, and the Host line needs them as written.
        const size_t close = authority.find(']');
        if (!authority.empty() && authority[0] == '[' && close != std::string::npos) {
            Host = authority.substr(0, close + 1);
            authority.erase(0, close + 1);
            if (!authority.empty() && authority[0] == ':')
                authority.erase(0, 1);
        } else {
            Host = TakeToken(authority, ":");
        }
        PortText = authority;
        // The fragment is the client's alone (RFC 3986 3.5): cut it off first
        // so that a "/", "?" or "=" inside it cannot move the directory or
        // the query, nor reach the request target.
        SplitFragment(w, Fragment);
        SplitPath(*this, w, "/");
    } else {
        // A relative reference keeps a "#" in its document name.
        SplitPath(*this, w, "");
    }
    if (Fragment.empty())
        SplitFragment(QueryText, Fragment);
}

std::string TIdURI::ComposeText(TIdURIOptionalFields options) const {
    if (Protocol.empty())
        throw EIdURIException(SProtocolFieldIsEmpty);
    std::string text = Protocol + "://";
    if (!LoginName.empty() && (options & IncludeLogin)) {
        text += LoginName;
        if (!LoginPassword.empty())
            text += ":" + LoginPassword;
        text += "@";
    }
    if (Host.empty())
        throw EIdURIException(SHostFieldIsEmpty);
    text += Host;
    if (!PortText.empty())
        text += ":" + PortText;
    text += DirPart;
    text += LeafName;
    text += QueryText;
    if (!Fragment.empty() && (options & IncludeFragment))
        text += "#" + Fragment;
    return text;
}

std::string TIdURI::PlainText() {
    FullText = ComposeText(IncludeLogin | IncludeFragment);
    return ComposeText();
}
