/*
 * Parses HTML with gumbo inside a memory limit and replays the finished tree to a visitor. Each
 * attempt draws its memory from a fresh arena; when the limit is passed or malloc fails, the arena
 * jumps out of gumbo back to ParseWithin, and Walk retries with half the input. The visitor is
 * called only after a parse has succeeded, so it never sees part of an abandoned tree. The tree
 * lives in the arena and must be walked before that goes.
 */
#include "page/gumbo_html_parser.h"

#include "page/ascii_chars.h"
#include "page/tree_work.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// All of a parse's memory comes from one arena: gumbo's tree keeps nearly
// everything it allocates until the end, so a bump allocator wastes little
// and saves malloc's work and headers; the tree, however deep, is freed in
// a few calls, without gumbo's recursive destroy; and a parse abandoned
// halfway is freed whole. Its size is the parse's memory, held to a limit.
class TParseArena {
public:
    explicit TParseArena(uint64_t limit) : FLimit(limit) {}
    ~TParseArena() {
        while (FChunks != nullptr) {
            TChunk *next = FChunks->Next;
            std::free(FChunks);
            FChunks = next;
        }
    }
    TParseArena(const TParseArena &) = delete;
    TParseArena &operator=(const TParseArena &) = delete;

    static void *Allocate(void *self, size_t size) {
        auto &a = *static_cast<TParseArena *>(self);
        // Rounds up to a multiple of kAlign, a power of two: with 16, a size of 20 becomes 32 and
        // 0 becomes 16, so even empty requests get distinct addresses and FNext stays aligned.
        size = (std::max<size_t>(size, 1) + kAlign - 1) & ~(kAlign - 1);
        if (size > a.FLeft)
            a.Grow(size);
        void *p = a.FNext;
        a.FNext += size;
        a.FLeft -= size;
        return p;
    }

    // Memory goes back with the arena.
    static void Deallocate(void *, void *) {}

    // Where Allocate goes when the limit is passed.
    std::jmp_buf Exceeded;

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kFirstChunk = size_t{16} << 10;
    static constexpr size_t kLargestChunk = size_t{4} << 20;

    struct alignas(kAlign) TChunk {
        TChunk *Next;
    };

    // A request larger than the chunk size gets a chunk that fits it. Sizes double from 16 KiB up
    // to 4 MiB, and what was left of the previous chunk is not used again.
    void Grow(size_t size) {
        const size_t bytes = sizeof(TChunk) + std::max(size, FChunkSize);
        FChunkSize = std::min(FChunkSize * 2, kLargestChunk);
        FReserved += bytes;
        // Tested before malloc, and the chunk is linked only once it exists, so after either jump
        // the destructor finds an intact list.
        if (FReserved > FLimit)
            std::longjmp(Exceeded, 1);
        auto *chunk = static_cast<TChunk *>(std::malloc(bytes));
        if (chunk == nullptr)
            std::longjmp(Exceeded, 1);
        chunk->Next = FChunks;
        FChunks = chunk;
        FNext = reinterpret_cast<char *>(chunk + 1);
        FLeft = bytes - sizeof(TChunk);
    }

    const uint64_t FLimit;
    uint64_t FReserved = 0;
    TChunk *FChunks = nullptr;
    char *FNext = nullptr;
    size_t FLeft = 0;
    size_t FChunkSize = kFirstChunk;
};

// Kept apart so that the jump lands in a frame without objects to destroy.
GumboOutput *ParseWithin(TParseArena &arena, const GumboOptions &options, const char *text,
                         size_t length) {
    // Zero on the direct call, nonzero when Grow jumps here. The jump is valid only while this
    // frame is live, so nothing may allocate from the arena after the return.
    if (setjmp(arena.Exceeded) != 0)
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
    // One object is reused for element after element: when gumbo does not know the tag, the view
    // from Name points into FUnknownName and is good only until the next Set.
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
        // Narrows the local piece from the whole source tag to its name, such as My-Tag without
        // its attributes; the loop then makes it my-tag. The source bytes must outlive the walk.
        gumbo_tag_from_original_text(&piece);
        FUnknownName.assign(piece.data, piece.length);
        for (char &c : FUnknownName)
            c = LowerAscii(c);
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
        // push_back below may move the frames, so this reference is fetched anew each turn and not
        // used after a push. Next has already advanced by then, so the walk resumes at the
        // following sibling.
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
            // The shared element may by now describe a descendant, so it is pointed back at this
            // node before its end is reported.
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
        // Built anew for each attempt, so a failed parse's memory is freed before the next begins.
        // The limit grows with length up to kMaxMemory.
        TParseArena arena(std::min(kMaxMemory, kMemoryBase + kMemoryPerByte * length));
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &TParseArena::Allocate;
        options.deallocator = &TParseArena::Deallocate;
        options.userdata = &arena;
        // Parse errors are not read; recording them costs time and memory.
        options.max_errors = 0;
        if (const GumboOutput *output = ParseWithin(arena, options, utf8.data(), length)) {
            WalkTree(*output->document, visitor);
            return length;
        }
        // A prefix of 1000 bytes is retried with 500, then 250, each moved back if it would split
        // a character. The returned length tells the caller how much was parsed.
        length = CharacterBoundary(utf8, length / 2);
    }
}
