#include "page/url_resolution.h"

#include "core/text.h"
#include "page/ascii_chars.h"

#include <algorithm>

namespace {

// RFC 3986 3.1: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool IsScheme(std::string_view text) {
    if (text.empty() || !IsAsciiAlpha(text[0]))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return IsAsciiAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

bool IsSpecial(std::string_view scheme) {
    const std::string lower = LowerCase(scheme);
    return lower == "http" || lower == "https";
}

// What a browser's URL parser drops before it reads an attribute's value.
std::string CleanReference(std::string_view reference) {
    auto dropped = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!reference.empty() && dropped(reference.front()))
        reference.remove_prefix(1);
    while (!reference.empty() && dropped(reference.back()))
        reference.remove_suffix(1);
    std::string out;
    out.reserve(reference.size());
    for (const char c : reference)
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    return out;
}

// RFC 3986 5.2.3
std::string MergePaths(const TUriParts &base, std::string_view path) {
    std::string merged;
    if (base.HasAuthority && base.Path.empty()) {
        merged = "/";
    } else {
        const size_t slash = base.Path.rfind('/');
        if (slash != std::string_view::npos)
            merged = base.Path.substr(0, slash + 1);
    }
    merged += path;
    return merged;
}

// RFC 3986 5.3
std::string Recompose(std::string_view scheme, bool hasAuthority, std::string_view authority,
                      std::string_view path, bool hasQuery, std::string_view query,
                      bool hasFragment, std::string_view fragment) {
    std::string out;
    out.reserve(scheme.size() + authority.size() + path.size() + query.size() + fragment.size() +
                6);
    out += LowerCase(scheme);
    out += ':';
    if (hasAuthority) {
        out += "//";
        out += authority;
    }
    out += path;
    if (hasQuery) {
        out += '?';
        out += query;
    }
    if (hasFragment) {
        out += '#';
        out += fragment;
    }
    return out;
}

} // namespace

TUriParts SplitUriReference(std::string_view reference) {
    TUriParts parts;
    std::string_view rest = reference;
    // ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?
    const size_t colon = rest.find_first_of(":/?#");
    if (colon != std::string_view::npos && rest[colon] == ':' && IsScheme(rest.substr(0, colon))) {
        parts.HasScheme = true;
        parts.Scheme = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        parts.HasAuthority = true;
        parts.Authority = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    const size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        parts.HasFragment = true;
        parts.Fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.HasQuery = true;
        parts.Query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    parts.Path = rest;
    return parts;
}

std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    auto dropLastSegment = [&output]() {
        const size_t slash = output.rfind('/');
        output.resize(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            dropLastSegment();
        } else if (input == "/..") {
            input = "/";
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // The first segment, with its leading "/", up to the next "/".
            const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            const size_t len = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, len));
            input.remove_prefix(len);
        }
    }
    return output;
}

std::string ResolveReference(std::string_view baseText, std::string_view referenceText) {
    std::string reference = CleanReference(referenceText);
    const TUriParts base = SplitUriReference(baseText);
    if (!base.HasScheme)
        return reference;
    TUriParts r = SplitUriReference(reference);
    const bool special = IsSpecial(r.HasScheme ? r.Scheme : base.Scheme);
    if (special) {
        const size_t end = std::min(reference.find_first_of("?#"), reference.size());
        bool changed = false;
        for (size_t i = 0; i < end; ++i)
            if (reference[i] == '\\') {
                reference[i] = '/';
                changed = true;
            }
        if (changed)
            r = SplitUriReference(reference);
    }
    if (r.HasScheme && !r.HasAuthority && LowerCase(r.Scheme) == LowerCase(base.Scheme)) {
        r.HasScheme = false;
        r.Scheme = {};
    }

    // RFC 3986 5.2.2
    if (r.HasScheme)
        return Recompose(r.Scheme, r.HasAuthority, r.Authority, RemoveDotSegments(r.Path),
                         r.HasQuery, r.Query, r.HasFragment, r.Fragment);
    if (r.HasAuthority)
        return Recompose(base.Scheme, true, r.Authority, RemoveDotSegments(r.Path), r.HasQuery,
                         r.Query, r.HasFragment, r.Fragment);
    if (r.Path.empty()) {
        return Recompose(base.Scheme, base.HasAuthority, base.Authority, base.Path,
                         r.HasQuery || base.HasQuery, r.HasQuery ? r.Query : base.Query,
                         r.HasFragment, r.Fragment);
    }
    const std::string path = r.Path.front() == '/' ? RemoveDotSegments(r.Path)
                                                   : RemoveDotSegments(MergePaths(base, r.Path));
    return Recompose(base.Scheme, base.HasAuthority, base.Authority, path, r.HasQuery, r.Query,
                     r.HasFragment, r.Fragment);
}
