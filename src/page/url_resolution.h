#pragma once
// Reference resolution (RFC 3986 section 5.2) for the URLs a page names.
//
// The client's own redirect merge is not this: it resolves only a path
// against the current directory, so "?page=2", "//cdn.example/x", "#top" and
// "." segments would come out differently from what a browser or a crawler
// reads in a page.

#include <string>
#include <string_view>

// The parts of a URI reference (RFC 3986 Appendix B); a part that is absent
// differs from one that is present but empty ("http://a?" has an empty
// query).
struct TUriParts {
    bool HasScheme = false, HasAuthority = false, HasQuery = false, HasFragment = false;
    std::string_view Scheme, Authority, Path, Query, Fragment;
};
TUriParts SplitUriReference(std::string_view reference);

// RFC 3986 5.2.4: the path with its "." and ".." segments removed.
std::string RemoveDotSegments(std::string_view path);

// reference resolved against base, an absolute URI. As browsers read an
// attribute: leading and trailing C0 controls and spaces are dropped, tabs and
// line breaks anywhere are removed, and for http and https a backslash before
// the query counts as "/". A reference with the base's own scheme and no
// authority is read as relative ("http:g"), the compatible reading RFC 3986
// 5.2.2 allows and browsers use. The scheme comes out in lower case;
// nothing else is normalised. Without an absolute base, the cleaned
// reference is returned as it is.
std::string ResolveReference(std::string_view base, std::string_view reference);
