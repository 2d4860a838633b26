#pragma once
// The root of every network component.

#include "app/platform/component.h"

class TIdBaseComponent : public TComponent {
public:
    using TComponent::TComponent;
};
