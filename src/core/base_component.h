#pragma once
// The root of every network component.

#include "core/component.h"

class TIdBaseComponent : public TComponent {
public:
    using TComponent::TComponent;
};
