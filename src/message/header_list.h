#pragma once
// The lines of a message header block (name, ": ", value) in the order they
// came or were added, with case-insensitive access by name. Continuation
// lines (starting with a space or TAB, RFC 9112 5.2 obs-fold) stay lines of
// their own, as received, and are unfolded on read (UnfoldFieldValue); long
// lines are folded on write.

#include "core/string_list.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TIdHeaderList : public TStringList {
public:
    // The break text a folded piece ends with: CR LF and one space.
    static constexpr std::string_view kFoldBreak = "\r\n ";
    // Bytes after which a line may be folded.
    static constexpr std::string_view kFoldBreakSet = "\t ,";
    static constexpr int32_t kDefaultFoldWidth = 78;

    // Put between name and value on write; its right-trimmed form (":") ends
    // the name on read.
    std::string NameSeparator = ": ";
    // When false, NameAt upper-cases the name (ASCII). Look-ups ignore case anyway.
    bool KeepNameCase = false;
    // When true, ValueAt appends the continuation lines that follow a line.
    bool JoinContinuations = true;
    // When true, PutHeader drops the name's old continuation lines and folds
    // the new line at FoldWidth.
    bool FoldOnWrite = true;
    // Column limit for folding, in bytes.
    int32_t FoldWidth = kDefaultFoldWidth;

    // The text before the first ":" of the line (upper-cased unless
    // KeepNameCase); "" for a line without one.
    std::string NameAt(int index) const;
    // Everything after the name and its ":", with continuation lines joined
    // by one space when JoinContinuations, trimmed; "" for an index outside
    // the list.
    std::string ValueAt(int index) const;
    // Index of the first line with this name (ignoring case), or -1.
    int FindHeader(std::string_view name) const;
    // ValueAt(FindHeader(name)): "" for an absent name.
    std::string ValueOf(std::string_view name) const;
    // FindHeader for many names in one pass over the lines: first[i] is the
    // index of the first line named names[i] (-1 when none), and count[i],
    // when count is given, the number of such lines. No name may be empty.
    void FindHeaders(std::span<const std::string_view> names, std::span<int> first,
                     std::span<int> count = {}) const;
    // ValueAt(index) put into value, whose memory is reused.
    void ValueInto(int index, std::string &value) const;
    // The value of the line at index as received, for the rules that must
    // not read more into it than was sent (a length, a coding, a connection
    // option): its continuation lines unfolded by UnfoldFieldValue whatever
    // JoinContinuations says, only spaces and TABs trimmed, control bytes
    // kept; "" for an index outside the list.
    void FieldValueInto(int index, std::string &value) const;
    std::string FieldValueAt(int index) const;
    // FieldValueAt of every line with this name, in order.
    std::vector<std::string> FieldValues(std::string_view name) const;
    // A non-empty value replaces the first line of the name in place (or is
    // appended for a new name); an empty value deletes that line. Other
    // lines of the same name are left alone.
    void PutHeader(std::string_view name, std::string_view value);
    // Appends ValueAt of every line with this name, in order, to destination
    // (not emptied first). Nothing happens without a destination.
    void CollectValues(std::string_view name, TStringList *destination) const;

    // Deletes the continuation lines directly after index.
    void DropContinuations(int index);
    // Replaces the line at index by the lines SplitFolded makes of text.
    void PlaceFolded(std::string_view text, int index);
    // The physical lines of text folded at FoldWidth, each right-trimmed;
    // every line after the first starts with one space.
    std::vector<std::string> SplitFolded(std::string_view text) const;
    // Inserts breakText into line after the last byte of breakSet that lets
    // a piece end within maxCol columns. Text inside double quotes is never
    // cut, and a breakText already in the line ends a piece by itself.
    static std::string WrapAtBreaks(std::string_view line, std::string_view breakText,
                                    std::string_view breakSet, int32_t maxCol);

    // Every line followed by CR LF.
    std::string AllText() const { return Text(); }
    // Replaces the lines by those of text, cut at CR LF, CR or LF.
    void SetAllText(std::string_view text) { SetText(text); }

    // True for a line that continues the one before it.
    static bool IsContinuationLine(std::string_view line);

private:
    // The text after the name of the line at index and the byte that ends it.
    std::string_view OwnValue(int index) const;
    // Whether a continuation line follows the line at index.
    bool ContinuedAt(int index) const;
    // OwnValue(index) and its continuation lines, each after a CR LF.
    std::string FoldedText(int index) const;

    // The line PutHeader composes, kept for its memory.
    std::string FLine;
};
