#pragma once
// Root of every failure the system raises: an exception that carries a
// message text. The network code's own tree (EIdException and below) hangs
// from here; the platform's own failures (conversion, list index, stream)
// are direct children.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    ~Exception() override = default;

    // The message text, byte for byte as the system builds it.
    const std::string &Message() const noexcept { return FMessage; }
    void SetMessage(std::string message) { FMessage = std::move(message); }
    const char *what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// A text that is not a valid number, an invalid date or time, or a copy
// between classes that cannot copy.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
public:
    using Exception::Exception;
};
// Its message for an index outside 0 .. Count()-1 (the index for %d).
inline constexpr const char *SListIndexError = "List index out of bounds (%d)";

// A stream that cannot do what was asked (read past its end, open a missing file).
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
