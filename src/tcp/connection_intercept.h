#pragma once
// A component that sees, and may rewrite, every byte a connection sends and
// receives, and is told when the connection opens and closes. Intercepts
// chain: received bytes pass the innermost first, bytes to send the
// outermost first.

#include "core/base_component.h"
#include "core/stream.h"

#include <functional>

using TIdInterceptNotifyEvent = std::function<void(TObject *ASender)>;
// The handler may rewrite the stream; its size afterwards is what counts.
using TIdInterceptStreamEvent = std::function<void(TObject *ASender, TStream &AStream)>;

class TIdConnectionIntercept : public TIdBaseComponent {
public:
    using TIdBaseComponent::TIdBaseComponent;
    ~TIdConnectionIntercept() override;

    TIdInterceptNotifyEvent OnConnect;
    TIdInterceptNotifyEvent OnDisconnect;
    TIdInterceptStreamEvent OnReceive;
    TIdInterceptStreamEvent OnSend;

    // The connection being served (not owned); set by ConnectHook.
    TComponent *InterceptedConnection() const { return FInterceptedConnection; }
    // A further intercept behind this one (not owned; cleared when freed).
    TIdConnectionIntercept *NestedIntercept() const { return FNestedIntercept; }
    void SetNestedIntercept(TIdConnectionIntercept *value);

    virtual void ConnectHook(TComponent *connection);
    virtual void DisconnectHook();
    virtual void ReceiveHook(TStream &stream);
    virtual void SendHook(TStream &stream);

protected:
    virtual void ForwardConnect();
    virtual void ForwardDisconnect();
    virtual void ForwardReceive(TStream &stream);
    virtual void ForwardSend(TStream &stream);
    void Notification(TComponent *component, TOperation operation) override;

private:
    TComponent *FInterceptedConnection = nullptr;
    TIdConnectionIntercept *FNestedIntercept = nullptr;
};
