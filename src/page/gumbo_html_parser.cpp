#include "page/gumbo_html_parser.h"

#include "page/tree_work.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each allocation carries its size and its place in a list of all that are
// held, so a parse abandoned halfway can still be freed whole, and a tree
// of any depth is freed without gumbo's recursive destroy.
struct alignas(16) TBlock {
    TBlock *Prev;
    TBlock *Next;
    size_t Size;
};

class TParseMemory {
public:
    TParseMemory(size_t maxLive, uint64_t maxTotal) : FMaxLive(maxLive), FMaxTotal(maxTotal) {
        FHead.Prev = FHead.Next = &FHead;
    }
    ~TParseMemory() {
        for (TBlock *b = FHead.Next; b != &FHead;) {
            TBlock *next = b->Next;
            std::free(b);
            b = next;
        }
    }
    TParseMemory(const TParseMemory &) = delete;
    TParseMemory &operator=(const TParseMemory &) = delete;

    static void *Allocate(void *self, size_t size) {
        auto &m = *static_cast<TParseMemory *>(self);
        m.FLive += size;
        m.FTotal += size;
        if (m.FLive > m.FMaxLive || m.FTotal > m.FMaxTotal)
            std::longjmp(m.Exceeded, 1);
        auto *b = static_cast<TBlock *>(std::malloc(sizeof(TBlock) + size));
        if (b == nullptr)
            std::longjmp(m.Exceeded, 1);
        b->Size = size;
        b->Prev = &m.FHead;
        b->Next = m.FHead.Next;
        m.FHead.Next->Prev = b;
        m.FHead.Next = b;
        return b + 1;
    }

    static void Deallocate(void *self, void *pointer) {
        if (pointer == nullptr)
            return;
        auto &m = *static_cast<TParseMemory *>(self);
        TBlock *b = static_cast<TBlock *>(pointer) - 1;
        b->Prev->Next = b->Next;
        b->Next->Prev = b->Prev;
        m.FLive -= b->Size;
        std::free(b);
    }

    // Where Allocate goes when a limit is passed.
    std::jmp_buf Exceeded;

private:
    TBlock FHead{};
    size_t FLive = 0;
    uint64_t FTotal = 0;
    const size_t FMaxLive;
    const uint64_t FMaxTotal;
};

// Kept apart so that the jump lands in a frame without objects to destroy.
GumboOutput *ParseWithin(TParseMemory &memory, const GumboOptions &options, const char *text,
                         size_t length) {
    if (setjmp(memory.Exceeded) != 0)
        return nullptr;
    return gumbo_parse_with_options(&options, text, length);
}

const std::array<std::string_view, GUMBO_TAG_LAST + 1> &TagNames() {
    static const auto names = [] {
        std::array<std::string_view, GUMBO_TAG_LAST + 1> n{};
        for (int t = 0; t < GUMBO_TAG_LAST; ++t)
            n[t] = gumbo_normalized_tagname(static_cast<GumboTag>(t));
        return n;
    }();
    return names;
}

class TGumboElement : public THtmlElement {
public:
    void Set(const GumboNode &node) {
        FElement = &node.v.element;
        if (FElement->tag != GUMBO_TAG_UNKNOWN) {
            FName = TagNames()[FElement->tag];
            return;
        }
        GumboStringPiece piece = FElement->original_tag;
        if (piece.data == nullptr || piece.length == 0) {
            FName = {};
            return;
        }
        gumbo_tag_from_original_text(&piece);
        FUnknownName.assign(piece.data, piece.length);
        for (char &c : FUnknownName)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        FName = FUnknownName;
    }

    THtmlNamespace Namespace() const override {
        switch (FElement->tag_namespace) {
        case GUMBO_NAMESPACE_SVG:
            return THtmlNamespace::Svg;
        case GUMBO_NAMESPACE_MATHML:
            return THtmlNamespace::MathMl;
        default:
            return THtmlNamespace::Html;
        }
    }

    std::string_view Name() const override { return FName; }

    std::optional<std::string_view> Attribute(std::string_view name) const override {
        const GumboVector &attributes = FElement->attributes;
        for (unsigned i = 0; i < attributes.length; ++i) {
            const auto *a = static_cast<const GumboAttribute *>(attributes.data[i]);
            if (std::strlen(a->name) == name.size() &&
                std::memcmp(a->name, name.data(), name.size()) == 0)
                return std::string_view(a->value);
        }
        return std::nullopt;
    }

private:
    const GumboElement *FElement = nullptr;
    std::string_view FName;
    std::string FUnknownName;
};

const GumboVector &ChildrenOf(const GumboNode &node) {
    return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

// Document order without recursion: the tree may be thousands deep.
void WalkTree(const GumboNode &document, THtmlVisitor &visitor) {
    struct TFrame {
        const GumboNode *Node;
        unsigned Next;
    };
    std::vector<TFrame> stack{{&document, 0}};
    TGumboElement element;
    while (!stack.empty()) {
        TFrame &frame = stack.back();
        const GumboVector &children = ChildrenOf(*frame.Node);
        if (frame.Next < children.length) {
            const auto &child = *static_cast<const GumboNode *>(children.data[frame.Next++]);
            switch (child.type) {
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                element.Set(child);
                visitor.ElementStart(element);
                stack.push_back({&child, 0});
                break;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                visitor.Text(child.v.text.text);
                break;
            default:
                break;
            }
            continue;
        }
        if (frame.Node->type != GUMBO_NODE_DOCUMENT) {
            element.Set(*frame.Node);
            visitor.ElementEnd(element);
        }
        stack.pop_back();
    }
}

// The largest character boundary at or below length.
size_t CharacterBoundary(std::string_view text, size_t length) {
    while (length > 0 && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

} // namespace

size_t TGumboHtmlParser::Walk(std::string_view utf8, THtmlVisitor &visitor) {
    size_t length = AffordableTreePrefix(utf8, TreeWorkBudget(utf8.size()));
    for (;;) {
        const uint64_t maxTotal = kAllocationBase + kAllocationPerByte * length;
        TParseMemory memory(static_cast<size_t>(std::min<uint64_t>(kMaxLiveBytes, maxTotal)),
                            maxTotal);
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &TParseMemory::Allocate;
        options.deallocator = &TParseMemory::Deallocate;
        options.userdata = &memory;
        // Parse errors are not read; recording them costs time and memory.
        options.max_errors = 0;
        if (const GumboOutput *output = ParseWithin(memory, options, utf8.data(), length)) {
            WalkTree(*output->document, visitor);
            return length;
        }
        length = CharacterBoundary(utf8, length / 2);
    }
}
