#pragma once
// Asks the window manager for attention (_NET_WM_STATE_DEMANDS_ATTENTION on
// X11) and brings the window to the front.

#include "platform/KPlatform.h"

namespace kplatform {

class QtWindowAttention : public IWindowAttention {
public:
    void Flash(QWidget *aWindow) override;
};

} // namespace kplatform
