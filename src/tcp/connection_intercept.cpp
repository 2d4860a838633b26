/*
 * Pairs each hook's own event with a forward to the nested intercept. Connecting and sending run
 * the own handler first and then go down the chain; disconnecting and receiving let the nested
 * chain finish first. The nested pointer is not owned, so free notifications clear it when its
 * target goes away.
 */
#include "tcp/connection_intercept.h"

TIdConnectionIntercept::~TIdConnectionIntercept() {
    if (FNestedIntercept)
        FNestedIntercept->RemoveFreeNotification(this);
}

void TIdConnectionIntercept::SetNestedIntercept(TIdConnectionIntercept *value) {
    if (FNestedIntercept)
        FNestedIntercept->RemoveFreeNotification(this);
    FNestedIntercept = value;
    if (value)
        value->FreeNotification(this);
}

void TIdConnectionIntercept::Notification(TComponent *component, TOperation operation) {
    if (operation == opRemove && component == FNestedIntercept)
        FNestedIntercept = nullptr;
    TIdBaseComponent::Notification(component, operation);
}

void TIdConnectionIntercept::ConnectHook(TComponent *connection) {
    FInterceptedConnection = connection;
    if (OnConnect)
        OnConnect(this);
    ForwardConnect();
}

void TIdConnectionIntercept::DisconnectHook() {
    ForwardDisconnect();
    if (OnDisconnect)
        OnDisconnect(this);
    // Cleared last, so the nested chain and the OnDisconnect handler can still ask which
    // connection is closing.
    FInterceptedConnection = nullptr;
}

void TIdConnectionIntercept::ReceiveHook(TStream &stream) {
    ForwardReceive(stream);
    if (OnReceive) {
        OnReceive(this, stream);
        stream.SetPosition(0);
    }
}

void TIdConnectionIntercept::SendHook(TStream &stream) {
    if (OnSend) {
        OnSend(this, stream);
        // The handler may leave the position anywhere; the nested intercept must find the stream
        // at its first byte.
        stream.SetPosition(0);
    }
    ForwardSend(stream);
}

void TIdConnectionIntercept::ForwardConnect() {
    if (FNestedIntercept)
        FNestedIntercept->ConnectHook(FInterceptedConnection);
}

void TIdConnectionIntercept::ForwardDisconnect() {
    if (FNestedIntercept)
        FNestedIntercept->DisconnectHook();
}

void TIdConnectionIntercept::ForwardReceive(TStream &stream) {
    if (FNestedIntercept)
        FNestedIntercept->ReceiveHook(stream);
}

void TIdConnectionIntercept::ForwardSend(TStream &stream) {
    if (FNestedIntercept)
        FNestedIntercept->SendHook(stream);
}
