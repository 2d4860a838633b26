/*
 * Supplies run-time class names and the default copy protocol: Assign hands over to the source's
 * AssignTo, which raises EConvertError unless a class overrides it.
 */
#include "core/object.h"

#include "core/exception.h"
#include "core/text.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

const char *const SAssignError = "Cannot assign a %s to a %s";

std::string TObject::ClassName() const {
    const char *mangled = typeid(*this).name();
    int status = 0;
    // The demangler returns a malloc'd buffer, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

void TPersistent::Assign(const TPersistent &source) {
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent &dest) const {
    throw EConvertError(Format(SAssignError, ClassName().c_str(), dest.ClassName().c_str()));
}
