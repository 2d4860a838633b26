/*
 * Turns a caught exception into one line of text that starts with its demangled class name, so
 * tests can compare class, code and message at once.
 */
#include "support/exception_text.h"

#include "core/id_exceptions.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

std::string ClassNameOf(const std::exception &e) {
    int status = 0;
    // __cxa_demangle allocates the name with malloc, so it is released with free, not delete. If
    // demangling fails, the mangled name is returned instead.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(typeid(e).name());
}

std::string Described(const std::exception &e) {
    std::string text = ClassNameOf(e);
    if (const auto *socket = dynamic_cast<const EIdSocketError *>(&e))
        text.append(" ").append(std::to_string(socket->SocketErrorCode()));
    else if (const auto *reply = dynamic_cast<const EIdProtocolReplyError *>(&e))
        text.append(" ").append(std::to_string(reply->ReplyCode()));
    return text.append(": ").append(e.what());
}

std::string FailureOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const std::exception &e) {
        return Described(e);
    }
    return "no exception";
}
