#pragma once
// What a call raised, as one line of text, so a failure is checked in one
// line against its exact class and message: the comparison then shows what
// came instead, whether another class, another text or nothing at all.

#include "core/exception.h"

#include <exception>
#include <functional>
#include <string>
#include <typeinfo>

// The exception's class as the source names it ("EIdReadTimeout").
std::string ClassNameOf(const std::exception &e);

// "Class: message", with the code after the class for the failures that
// carry one ("EIdSocketError 10061: ...", "EIdProtocolReplyError 500: ...").
std::string Described(const std::exception &e);

// What the call raised, as Described gives it, or "no exception".
std::string FailureOf(const std::function<void()> &call);

// The message of the E the call raised, E itself and not a class below it.
// Anything else comes back as FailureOf gives it, which no message equals.
template <class E> std::string MessageOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const std::exception &e) {
        if (typeid(e) == typeid(E))
            return static_cast<const E &>(e).Message();
        return Described(e);
    }
    return "no exception";
}
