#pragma once
// The root object class and the copy protocol that records and schemes share.

#include <string>

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;

    // The class's own name ("TIdURI"), for messages.
    std::string ClassName() const;
};

extern const char *const SAssignError;

// The copy protocol: copying from a source first asks the target whether it
// knows the source (Assign), and otherwise asks the source to copy itself
// into the target (AssignTo). A pair that cannot copy raises EConvertError
// with SAssignError (source class, target class).
class TPersistent : public TObject {
public:
    virtual void Assign(const TPersistent &source);

protected:
    virtual void AssignTo(TPersistent &dest) const;
};
